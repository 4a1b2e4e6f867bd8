// vaulder_crypto_manager: password-reset and account-recovery splits of the encryption
// master key.
//
// Both seal the encryption master key under a fresh symmetric key R (master key package:
// the 32 key bytes, no flags, sequence 0) and split R with the engine's threshold sharing.
//
// Password reset (2 of 2). With E = encryption master symmetric key, G = signing master
// symmetric key in E's session, QA = (questions || answers) lowered and stripped to ASCII
// letters and digits, QA key = passphrase symmetric key of a calibrated passphrase key of
// QA, and S a second fresh key:
//   share 1 exported under the QA key     (the user rebuilds the QA key from the answers)
//   share 2 exported under S, S under E   (S is later encrypted for a reset coordinator)
//   verifier = calibrated hash of QA with its own salt (checks answers before recovery)
//   questions under E (user copy) and under S (coordinator copy), answers under G; the
//   string-array packages are compressed and salted.
//
// Account recovery (k of n). R in the common context of the master key's level; share i is
// encrypted (QN_Asymmetric_Encrypt_Secret) for agent i's public key. An agent discloses its
// share by re-encrypting it for the requester; the requester re-encrypts each disclosed
// share to the common context so that all k shares meet in one engine session.
//
// Shares and transient keys are symmetric-key records, so releasing the handle deletes the
// engine slot on every path that returns.
#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/master_key_package.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"

namespace {

using manager = vaulder_crypto_manager;
using asym_ref = manager::reference<manager::asymmetric_key_data>;
using sym_ref = manager::reference<manager::symmetric_key_data>;

constexpr uint32_t kResetShares = 2;

uint32_t KeyType(const asym_ref& holder, const char* function) {
  return vaulder::GetSecurityLevel(holder.get_data()->level, function).key_type;
}

// Splits `secret` into n shares of threshold k, each a symmetric key of the secret's holder.
void SplitSecret(manager& m, const char* function, const sym_ref& secret, uint32_t n, uint32_t k,
                 std::vector<sym_ref>& shares) {
  const asym_ref holder = secret.get_data()->holder;
  const int32_t session = holder.get_data()->engine_session;
  const auto split = vaulder::QuillonCalls().split_secret;
  uint32_t count = 0;
  int32_t status = vaulder::CallEngine(function, split, session, secret.get_data()->key_slot, n, k,
                                       static_cast<uint32_t*>(nullptr), &count);
  if (status != -21) VAULDER_FATAL_CODE(function, status);
  if (count != n) VAULDER_FATAL(function);
  std::vector<uint32_t> slots(n);
  status = vaulder::CallEngine(function, split, session, secret.get_data()->key_slot, n, k,
                               slots.data(), &count);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  if (count != n) VAULDER_FATAL(function);
  shares.clear();
  shares.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    m.hand_out(m.new_symmetric_key_data(holder, static_cast<int32_t>(slots[i])), shares[i]);
  }
}

// The secret of `shares` (all of one holder) as a new symmetric key of that holder.
void RecoverSecret(manager& m, const char* function, const std::vector<sym_ref>& shares,
                   sym_ref& out) {
  const asym_ref holder = shares.front().get_data()->holder;
  std::vector<uint32_t> slots;
  for (const sym_ref& share : shares) {
    if (share.get_data()->holder.get_data() != holder.get_data()) VAULDER_FATAL(function);
    slots.push_back(static_cast<uint32_t>(share.get_data()->key_slot));
  }
  uint32_t slot = 0;
  const int32_t status = vaulder::CallEngine(
      function, vaulder::QuillonCalls().recover_secret, holder.get_data()->engine_session,
      static_cast<const uint32_t*>(slots.data()), static_cast<uint32_t>(slots.size()), &slot);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  m.hand_out(m.new_symmetric_key_data(holder, static_cast<int32_t>(slot)), out);
}

// `key` encrypted for the holder of `public_key`; the header is the public key of the
// encrypting session's own account, which the recipient needs for the key agreement. The
// engine's size answer is an upper bound: the result must fit it and is cut to its length.
void EncryptSecretFor(const char* function, const sym_ref& key, const ClearBuffer& public_key,
                      ClearBuffer& out) {
  const asym_ref holder = key.get_data()->holder;
  const manager::asymmetric_key_data* own = holder.get_data();
  const auto encrypt = vaulder::QuillonCalls().asymmetric_encrypt_secret;
  uint32_t needed = 0;
  uint32_t key_type = 0;
  int32_t status = vaulder::CallEngine(function, encrypt, own->engine_session, public_key.GetData(),
                                       public_key.GetSize(), own->public_key.GetData(),
                                       own->public_key.GetSize(), key.get_data()->key_slot,
                                       static_cast<uint8_t*>(nullptr), &needed, &key_type);
  if (status != -21) VAULDER_FATAL_CODE(function, status);
  out.Clear();
  out.SetSize(needed);
  uint32_t written = needed;
  status = vaulder::CallEngine(function, encrypt, own->engine_session, public_key.GetData(),
                               public_key.GetSize(), own->public_key.GetData(),
                               own->public_key.GetSize(), key.get_data()->key_slot, out.GetData(),
                               &written, &key_type);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  if (written > needed) VAULDER_FATAL(function);
  if (key_type != KeyType(holder, function)) VAULDER_FATAL(function);
  out.SetSize(written);
}

// Decrypts `data` with the private key of `holder`'s account into a symmetric key of the
// holder's level type.
void DecryptSecret(manager& m, const char* function, const asym_ref& holder,
                   const ClearBuffer& data, sym_ref& out) {
  uint32_t slot = 0;
  const int32_t status =
      vaulder::CallEngine(function, vaulder::QuillonCalls().asymmetric_decrypt_secret,
                          holder.get_data()->engine_session, -1, data.GetData(), data.GetSize(),
                          KeyType(holder, function), &slot);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  m.hand_out(m.new_symmetric_key_data(holder, static_cast<int32_t>(slot)), out);
}

// Seals a string array (compressed and salted) under `key`.
void SealStrings(manager& m, const sym_ref& key, const std::vector<ObfuscatedString>& strings,
                 ClearBuffer& package) {
  ClearBuffer array;
  ObfuscatedString::BufferizeObfuscatedStringArray(array, strings);
  m.wrap_package(key, true, true, 0, array.GetData(), array.GetSize(), package);
}

// Opens a sealed string array; a package or array that does not read is a broken invariant.
void OpenStrings(manager& m, const char* function, const sym_ref& key, const ClearBuffer& package,
                 std::vector<ObfuscatedString>& strings) {
  ClearBuffer array;
  if (!m.unwrap_package(key, 0, package.GetData(), package.GetSize(), array) ||
      !ObfuscatedString::DebufferizeObfuscatedStringArray(array, strings)) {
    VAULDER_FATAL(function);
  }
}

// QA: every question, then every answer, lowered and stripped to ASCII letters and digits.
ObfuscatedString NormalizedQuestionsAndAnswers(const std::vector<ObfuscatedString>& questions,
                                               const std::vector<ObfuscatedString>& answers) {
  ObfuscatedString qa;
  for (const ObfuscatedString& q : questions) qa.Append(q);
  for (const ObfuscatedString& a : answers) qa.Append(a);
  qa.MakeLowerAlphanumeric();
  return qa;
}

}  // namespace

void vaulder_crypto_manager::split_master_key_for_password_reset(
    const reference<master_key_data>& encryption_master_key,
    const reference<master_key_data>& signing_master_key,
    const std::vector<ObfuscatedString>& questions, const std::vector<ObfuscatedString>& answers,
    ClearBuffer& verifier_salt, int32_t& verifier_count, ClearBuffer& verifier,
    ClearBuffer& answers_package, ClearBuffer& user_questions_package, ClearBuffer& qa_key_salt,
    int32_t& qa_key_count, ClearBuffer& first_share, ClearBuffer& other_half_key,
    ClearBuffer& second_share, ClearBuffer& coordinator_questions_package,
    ClearBuffer& master_key_package) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::split_master_key_for_password_reset";
  lock_scope lock(this);
  const master_key_data* encryption = checked(encryption_master_key, kFunction);
  checked(signing_master_key, kFunction);

  reference<symmetric_key_data> e;
  reference<symmetric_key_data> g;
  reference<symmetric_key_data> r;
  make_master_symmetric_key(encryption_master_key, e);
  make_master_symmetric_key(signing_master_key, e, g);
  make_symmetric_key(e, r);

  vaulder::SealMasterKey(*this, r, encryption->key, master_key_package);

  std::vector<reference<symmetric_key_data>> shares;
  SplitSecret(*this, kFunction, r, kResetShares, kResetShares, shares);

  const ObfuscatedString qa = NormalizedQuestionsAndAnswers(questions, answers);
  reference<passphrase_key_data> qa_passphrase_key;
  make_passphrase_key(qa, qa_key_salt, qa_key_count, qa_passphrase_key);
  reference<symmetric_key_data> qa_key;
  make_passphrase_symmetric_key(qa_passphrase_key, e, qa_key);
  encrypt_symmetric_key_with_symmetric_key(qa_key, shares[0], first_share);
  shares[0].reset();

  make_hashed_passphrase(qa, verifier_salt, verifier_count, verifier);

  reference<symmetric_key_data> s;
  make_symmetric_key(r, s);
  encrypt_symmetric_key_with_symmetric_key(s, shares[1], second_share);
  shares[1].reset();

  SealStrings(*this, s, questions, coordinator_questions_package);
  encrypt_symmetric_key_with_symmetric_key(e, s, other_half_key);
  SealStrings(*this, e, questions, user_questions_package);
  SealStrings(*this, g, answers, answers_package);
}

bool vaulder_crypto_manager::check_password_reset_questions_and_answers(
    const std::vector<ObfuscatedString>& questions, const std::vector<ObfuscatedString>& answers,
    const ClearBuffer& verifier_salt, int32_t verifier_count, const ClearBuffer& verifier) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::check_password_reset_questions_and_answers");
  ClearBuffer hashed;
  do_fixed_hashed_passphrase(NormalizedQuestionsAndAnswers(questions, answers), kMinimumHashingTime,
                             kMinimumIterationCount, verifier_salt, verifier_count, hashed);
  return hashed == verifier;
}

void vaulder_crypto_manager::decrypt_password_reset_questions_and_answers(
    const reference<master_key_data>& encryption_master_key,
    const reference<master_key_data>& signing_master_key, const ClearBuffer& user_questions_package,
    const ClearBuffer& answers_package, std::vector<ObfuscatedString>& questions,
    std::vector<ObfuscatedString>& answers) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::decrypt_password_reset_questions_and_answers";
  lock_scope lock(this);
  checked(encryption_master_key, kFunction);
  checked(signing_master_key, kFunction);
  if (!questions.empty() || !answers.empty()) VAULDER_FATAL(kFunction);
  reference<symmetric_key_data> e;
  reference<symmetric_key_data> g;
  make_master_symmetric_key(encryption_master_key, e);
  make_master_symmetric_key(signing_master_key, e, g);
  OpenStrings(*this, kFunction, e, user_questions_package, questions);
  OpenStrings(*this, kFunction, g, answers_package, answers);
}

void vaulder_crypto_manager::distribute_other_half_for_password_reset(
    const ClearBuffer& coordinator_public_key,
    const reference<master_key_data>& encryption_master_key, const ClearBuffer& other_half_key,
    ClearBuffer& result) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::distribute_other_half_for_password_reset";
  lock_scope lock(this);
  checked(encryption_master_key, kFunction);
  reference<symmetric_key_data> e;
  make_master_symmetric_key(encryption_master_key, e);
  reference<symmetric_key_data> s;
  decrypt_symmetric_key_with_symmetric_key(other_half_key, e, s);
  EncryptSecretFor(kFunction, s, coordinator_public_key, result);
}

void vaulder_crypto_manager::decrypt_password_reset_questions(
    const reference<asymmetric_key_data>& key, const ClearBuffer& encrypted_other_half_key,
    const ClearBuffer& coordinator_questions_package, std::vector<ObfuscatedString>& questions) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::decrypt_password_reset_questions";
  lock_scope lock(this);
  checked(key, kFunction);
  if (!questions.empty()) VAULDER_FATAL(kFunction);
  reference<symmetric_key_data> s;
  DecryptSecret(*this, kFunction, key, encrypted_other_half_key, s);
  OpenStrings(*this, kFunction, s, coordinator_questions_package, questions);
}

void vaulder_crypto_manager::recover_master_key_by_password_reset(
    const ClearBuffer& encrypted_other_half_key, const reference<asymmetric_key_data>& key,
    const ClearBuffer& second_share, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers, const ClearBuffer& qa_key_salt,
    int32_t qa_key_count, const ClearBuffer& first_share, const ClearBuffer& master_key_package,
    reference<master_key_data>& out) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::recover_master_key_by_password_reset";
  lock_scope lock(this);
  const asymmetric_key_data* own = checked(key, kFunction);

  std::vector<reference<symmetric_key_data>> shares(kResetShares);
  {
    reference<symmetric_key_data> s;
    DecryptSecret(*this, kFunction, key, encrypted_other_half_key, s);
    decrypt_symmetric_key_with_symmetric_key(second_share, s, shares[0]);
  }
  {
    reference<passphrase_key_data> qa_passphrase_key;
    set_passphrase_key(NormalizedQuestionsAndAnswers(questions, answers), qa_key_salt, qa_key_count,
                       qa_passphrase_key);
    reference<symmetric_key_data> qa_key;
    make_passphrase_symmetric_key(qa_passphrase_key, key, qa_key);
    decrypt_symmetric_key_with_symmetric_key(first_share, qa_key, shares[1]);
  }
  reference<symmetric_key_data> r;
  RecoverSecret(*this, kFunction, shares, r);
  shares.clear();

  vaulder::OpenMasterKey(*this, kFunction, r, master_key_package, own->level, out);
}

void vaulder_crypto_manager::split_master_key_for_account_recovery(
    const reference<master_key_data>& encryption_master_key, int32_t threshold, int32_t agent_count,
    const std::vector<ClearBuffer>& agent_public_keys, std::vector<ClearBuffer>& encrypted_shares,
    ClearBuffer& master_key_package) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::split_master_key_for_account_recovery";
  lock_scope lock(this);
  const master_key_data* encryption = checked(encryption_master_key, kFunction);
  if (threshold <= 0 || threshold > agent_count ||
      agent_public_keys.size() != static_cast<size_t>(agent_count) || !encrypted_shares.empty()) {
    VAULDER_FATAL(kFunction);
  }
  reference<asymmetric_key_data> common;
  get_common_asymmetric_key(static_cast<int32_t>(encryption->level), common);
  reference<symmetric_key_data> r;
  make_symmetric_key(common, r);
  vaulder::SealMasterKey(*this, r, encryption->key, master_key_package);

  std::vector<reference<symmetric_key_data>> shares;
  SplitSecret(*this, kFunction, r, static_cast<uint32_t>(agent_count),
              static_cast<uint32_t>(threshold), shares);
  encrypted_shares.resize(shares.size());
  for (size_t i = 0; i < shares.size(); ++i) {
    EncryptSecretFor(kFunction, shares[i], agent_public_keys[i], encrypted_shares[i]);
    shares[i].reset();
  }
}

void vaulder_crypto_manager::disclose_master_key_split_for_account_recovery(
    const reference<asymmetric_key_data>& key, const ClearBuffer& encrypted_share,
    const ClearBuffer& requester_public_key, ClearBuffer& result) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::disclose_master_key_split_for_account_recovery";
  lock_scope lock(this);
  checked(key, kFunction);
  reference<symmetric_key_data> share;
  DecryptSecret(*this, kFunction, key, encrypted_share, share);
  EncryptSecretFor(kFunction, share, requester_public_key, result);
}

void vaulder_crypto_manager::recover_master_key_by_account_recovery(
    int32_t threshold, int32_t agent_count,
    const std::vector<reference<asymmetric_key_data>>& requester_keys,
    const std::vector<ClearBuffer>& disclosed_shares, const ClearBuffer& master_key_package,
    reference<master_key_data>& out) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::recover_master_key_by_account_recovery";
  lock_scope lock(this);
  require_session(kFunction);
  if (threshold < 1 || threshold > agent_count ||
      requester_keys.size() < static_cast<size_t>(threshold) ||
      requester_keys.size() != disclosed_shares.size()) {
    VAULDER_FATAL(kFunction);
  }
  const uint32_t level = checked(requester_keys.front(), kFunction)->level;
  for (const reference<asymmetric_key_data>& key : requester_keys) {
    if (checked(key, kFunction)->level != level) VAULDER_FATAL(kFunction);
  }
  reference<asymmetric_key_data> common;
  get_common_asymmetric_key(static_cast<int32_t>(level), common);

  std::vector<reference<symmetric_key_data>> shares(static_cast<size_t>(threshold));
  for (size_t i = 0; i < shares.size(); ++i) {
    ClearBuffer to_common;
    disclose_master_key_split_for_account_recovery(requester_keys[i], disclosed_shares[i],
                                                   common.get_data()->public_key, to_common);
    DecryptSecret(*this, kFunction, common, to_common, shares[i]);
  }
  reference<symmetric_key_data> r;
  RecoverSecret(*this, kFunction, shares, r);
  shares.clear();

  vaulder::OpenMasterKey(*this, kFunction, r, master_key_package, level, out);
}
