// The Vaulder client program. It reads no command line. The process is set up in
// CClientApp::InitInstance (app/shell/client_app.cpp), and the program itself, the main frame
// with every part of it, is assembled in one place: ProgramFrame (app/shell/program_frame.cpp).
#include "app/shell/client_app.h"
#include "app/shell/main_frame.h"
#include "engine/base/terminate_handler.h"

int main(int, char**) {
  // Before anything holds a key.
  vaulder_app::ForbidCoreDumps();
  vaulder::InstallTerminateHandler();
  vaulder_app::CClientApp application("Vaulder");
  if (!vaulder_app::CClientApp::CheckStartupRequirements()) return -1;
  if (!application.InitInstance(vaulder_app::MainFrameSetup())) {
    application.ExitInstance();
    return 1;
  }
  const int status = application.exec();
  application.ExitInstance();
  return status;
}
