#!/usr/bin/python3
"""SMTP sink for the mail tests and benchmark, on aiosmtpd.

  smtp_sink.py serve CONFIG   CONFIG holds "port N" and "folder PATH"; serves 127.0.0.1:N
  smtp_sink.py read FOLDER    prints the messages received so far, read with Python's email
                              package, in the order they arrived
  smtp_sink.py send PORT FILE COUNT
                              the benchmark's peer: composes with Python's email package the
                              message the benchmark sends (FILE attached) and sends it COUNT
                              times with smtplib; prints the seconds of all the sendings

Each connection reads FOLDER/script first, one directive a line, so that one sink serves a
whole test suite:
  greeting 421        answer the connection with 421 and close it
  greeting multi      a three-line 220 greeting
  greeting silent     never answer
  reject ADDRESS      550 for RCPT TO that address (the others are accepted)
  drop COMMAND        close the connection when COMMAND (MAIL, RCPT or DATA) arrives
  discard yes         accept messages without storing them or the transcripts (the benchmark)
  strict yes          answer 501, as servers that enforce RFC 5321's grammar do, to MAIL and
                      RCPT whose address does not follow the colon at once ("MAIL FROM: <a>")
  drip MS             send every reply one byte at a time, MS milliseconds apart
Accepted messages go to the maildir FOLDER/maildir; their envelopes to FOLDER/envelopes. The
bytes each connection received, as they came, go to FOLDER/transcripts/N (N from 1 in order
of connection).
"""
import asyncio
import email
import email.policy
import email.utils
import hashlib
import json
import mailbox
import os
import signal
import sys

from aiosmtpd.smtp import SMTP


def read_script(folder):
    script = {"greeting": "", "reject": set(), "drop": "", "discard": "", "strict": "",
              "drip": ""}
    try:
        with open(os.path.join(folder, "script"), encoding="utf-8") as f:
            for line in f:
                words = line.split()
                if len(words) != 2:
                    continue
                if words[0] == "reject":
                    script["reject"].add(words[1].lower())
                elif words[0] in ("greeting", "drop", "discard", "strict", "drip"):
                    script[words[0]] = words[1]
    except FileNotFoundError:
        pass
    return script


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.maildir = mailbox.Maildir(os.path.join(folder, "maildir"), create=True)

    async def handle_MAIL(self, server, session, envelope, address, options):
        if server.script["drop"] == "MAIL":
            server.transport.close()
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if server.script["drop"] == "RCPT":
            server.transport.close()
        if address.lower() in server.script["reject"]:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if server.script["drop"] == "DATA":
            server.transport.close()
            return "451 dropped"
        if server.script["discard"]:
            return "250 OK discarded"
        key = self.maildir.add(envelope.original_content)
        with open(os.path.join(self.folder, "envelopes"), "a", encoding="utf-8") as f:
            f.write(json.dumps({"key": key, "from": envelope.mail_from,
                                "to": envelope.rcpt_tos, "helo": session.host_name}) + "\n")
        return "250 OK queued"


class ScriptedSMTP(SMTP):
    def __init__(self, handler, folder):
        super().__init__(handler, hostname="sink.test", data_size_limit=256 * 1024 * 1024,
                         decode_data=False)
        self.folder = folder
        self.script = read_script(folder)
        self.greeted = False
        self.transcript = None
        if not self.script["discard"]:
            transcripts = os.path.join(folder, "transcripts")
            os.makedirs(transcripts, exist_ok=True)
            self.transcript = os.path.join(transcripts, str(len(os.listdir(transcripts)) + 1))
            open(self.transcript, "wb").close()

    def data_received(self, data):
        if self.transcript is not None:
            with open(self.transcript, "ab") as f:
                f.write(data)
        super().data_received(data)

    async def smtp_MAIL(self, arg):
        if self.script["strict"] and arg is not None and arg.upper().startswith("FROM: "):
            return await self.push("501 5.5.4 Syntax: MAIL FROM:<address>")
        return await super().smtp_MAIL(arg)

    async def smtp_RCPT(self, arg):
        if self.script["strict"] and arg is not None and arg.upper().startswith("TO: "):
            return await self.push("501 5.5.4 Syntax: RCPT TO:<address>")
        return await super().smtp_RCPT(arg)

    async def push(self, status):
        if self.greeted:
            return await self.answer(status)
        self.greeted = True
        greeting = self.script["greeting"]
        if greeting == "421":
            await super().push("421 sink.test Service not available")
            self.transport.close()
            return
        if greeting == "silent":
            await asyncio.sleep(3600)
            return
        if greeting == "multi":
            await self.answer("220-sink.test first line of a long greeting")
            await self.answer("220-second line")
        return await self.answer(status)

    async def answer(self, status):
        if not self.script["drip"]:
            return await super().push(status)
        text = (status if isinstance(status, bytes) else status.encode("ascii")) + b"\r\n"
        for i in range(len(text)):
            if self.transport is None or self.transport.is_closing():
                return
            self.transport.write(text[i:i + 1])
            await asyncio.sleep(int(self.script["drip"]) / 1000)


def serve(config):
    settings = {}
    with open(config, encoding="utf-8") as f:
        for line in f:
            name, _, value = line.strip().partition(" ")
            settings[name] = value
    folder = settings["folder"]
    handler = Handler(folder)
    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        lambda: ScriptedSMTP(handler, folder), "127.0.0.1", int(settings["port"])))
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.run_forever()
    server.close()


def escape(text):
    return (text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
            .replace("\t", "\\t"))


def read(folder):
    maildir = mailbox.Maildir(os.path.join(folder, "maildir"), create=True)
    try:
        with open(os.path.join(folder, "envelopes"), encoding="utf-8") as f:
            envelopes = [json.loads(line) for line in f]
    except FileNotFoundError:
        envelopes = []
    out = []
    for envelope in envelopes:
        raw = maildir.get_bytes(envelope["key"])
        message = email.message_from_bytes(raw, policy=email.policy.default)
        out.append("message")
        out.append("helo\t" + escape(envelope["helo"] or ""))
        out.append("envelope-from\t" + escape(envelope["from"]))
        for address in envelope["to"]:
            out.append("envelope-to\t" + escape(address))
        for name, value in message.items():
            out.append("header\t" + name + "\t" + escape(str(value)))
        if message["Date"] is not None:
            out.append("date\t%d" % int(email.utils.parsedate_to_datetime(
                str(message["Date"])).timestamp()))
        for part in message.walk():
            if part.is_multipart():
                continue
            content = part.get_content()
            if isinstance(content, str):
                content = content.replace("\r\n", "\n")
                out.append("text\t" + part.get_content_type() + "\t" + escape(content))
            else:
                out.append("attachment\t" + part.get_content_type() + "\t" +
                           escape(part.get_filename() or "") + "\t" + str(len(content)) +
                           "\t" + hashlib.sha256(content).hexdigest())
        out.append("end")
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


def send(port, path, count):
    import smtplib
    import time
    from email.mime.application import MIMEApplication
    from email.mime.multipart import MIMEMultipart
    from email.mime.text import MIMEText

    start = time.perf_counter()
    for _ in range(count):
        message = MIMEMultipart()
        message["From"] = '"Alice Example" <alice@example.com>'
        message["To"] = "<bob@example.com>"
        message["Subject"] = "Weekly report"
        message.attach(MIMEText("The report is attached.\r\n"))
        with open(path, "rb") as f:
            attachment = MIMEApplication(f.read())
        attachment.add_header("Content-Disposition", "attachment",
                              filename=os.path.basename(path))
        message.attach(attachment)
        with smtplib.SMTP("127.0.0.1", port) as client:
            client.sendmail("alice@example.com", ["bob@example.com"],
                            message.as_bytes(policy=email.policy.SMTP))
    sys.stdout.write("%.6f\n" % (time.perf_counter() - start))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "send":
        send(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "serve":
        serve(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        sys.exit("usage: smtp_sink.py serve CONFIG | read FOLDER")
