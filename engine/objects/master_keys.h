// vaulder_master_keys: a user's signing and encryption master keys wrapped under the
// passphrase key, with the password-reset material (halves for reset coordinators) and the
// account-recovery material (shares for recovery agents) that rebuild the encryption master
// key when the passphrase is lost.
//
// Serialized form (class tag 22, versions 2..2), members in this order (every buffer an
// embedded ClearBuffer, tag 89):
//    1 set                                   bool
//    2 signing master key missing            bool
//    3 wrapped signing master key            ClearBuffer
//    4 wrapped encryption master key         ClearBuffer
//    5 password reset set                    bool
//    6 verifier salt                         ClearBuffer
//    7 verifier count                        varint32 (signed)
//    8 verifier                              ClearBuffer
//    9 answers package                       ClearBuffer
//   10 questions package (user)              ClearBuffer
//   11 QA key salt                           ClearBuffer
//   12 QA key count                          varint32 (signed)
//   13 first share                           ClearBuffer
//   14 S under E                             ClearBuffer
//   15 second share                          ClearBuffer
//   16 questions package (coordinator)       ClearBuffer
//   17 master key package (password reset)   ClearBuffer
//   18 distributed other halves              object array (tag 23), sorted by coordinator
//   19 account recovery set                  bool
//   20 threshold k                           varint32 (signed)
//   21 agent count n                         varint32 (signed)
//   22 master key package (account recovery) ClearBuffer
//   23 splits                                object array (tag 24), sorted by agent
// Members 5 to 18 mean something only while password reset set is true, 20 to 23 only while
// account recovery set is true. The two cached master key handles are not serialized.
//
// Names sort byte-wise (unsigned bytes); an array never holds two records of one name and
// never a null element (a read that finds either fails).
//
// Not locked: one thread at a time, under the engine client's lock. Every refusal is a
// broken invariant (fatal stop) named after the operation.
#ifndef ENGINE_OBJECTS_MASTER_KEYS_H
#define ENGINE_OBJECTS_MASTER_KEYS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/owned_array.h"
#include "engine/crypto/crypto_reference.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"

class ObfuscatedString;
class vaulder_key_set;
class vaulder_passphrase_key;

class vaulder_master_keys : public vaulder::serialized_class<vaulder_master_keys, 22, 2, 2> {
 public:
  using master_reference = vaulder::crypto::reference<vaulder::crypto::master_key_data>;
  using asymmetric_reference = vaulder::crypto::reference<vaulder::crypto::asymmetric_key_data>;

  // S encrypted for one reset coordinator. Serialized (tag 23, versions 2..2): coordinator
  // name (string), coordinator key index (varint32, signed), encrypted S (ClearBuffer).
  class distributed_other_half
      : public vaulder::serialized_class<distributed_other_half, 23, 2, 2> {
   public:
    std::string coordinator_name;
    int32_t coordinator_key_index = -1;
    ClearBuffer encrypted_s;

    void bufferize(vaulder_serializer& serializer) override;
  };

  // One agent's share of the recovery key, with the copies of it that the agent has
  // disclosed to coordinators. Serialized (tag 24, versions 2..2): name (string), key index
  // (varint32, signed), encrypted share (ClearBuffer), disclosed splits (object array of tag
  // 24, sorted by coordinator, always empty inside a disclosed split). A split owns its
  // disclosed splits.
  class split : public vaulder::serialized_class<split, 24, 2, 2> {
   public:
    split() = default;
    split(const split& other) = default;
    split& operator=(const split& other) = default;
    ~split() override = default;

    std::string name;
    int32_t key_index = -1;
    ClearBuffer encrypted_share;
    vaulder::owned_array<split> disclosed_splits;

    void bufferize(vaulder_serializer& serializer) override;
  };

  vaulder_master_keys() = default;
  // A deep copy; the cached handles are copied as handles.
  vaulder_master_keys(const vaulder_master_keys& other) = default;
  vaulder_master_keys& operator=(const vaulder_master_keys& other) = default;
  ~vaulder_master_keys() override = default;

  // Master keys.
  void generate(vaulder_crypto_manager& manager, const vaulder_passphrase_key& passphrase_key,
                int32_t level);
  void change_passphrase_key(vaulder_crypto_manager& manager,
                             const vaulder_passphrase_key& old_passphrase_key,
                             const vaulder_passphrase_key& new_passphrase_key);
  const master_reference& get_signing_master_key(vaulder_crypto_manager& manager, int32_t level,
                                                 const vaulder_passphrase_key& passphrase_key);
  const master_reference& get_signing_master_key() const;
  const master_reference& get_encryption_master_key(vaulder_crypto_manager& manager, int32_t level,
                                                    const vaulder_passphrase_key& passphrase_key);
  const master_reference& get_encryption_master_key() const;

  // Password reset: the user sets it up, a coordinator holds a half, the user recovers.
  void split_encryption_master_key_for_password_reset(
      vaulder_crypto_manager& manager, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers);
  [[nodiscard]] bool check_password_reset_questions_and_answers(
      vaulder_crypto_manager& manager, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers) const;
  void get_password_reset_questions_and_answers(vaulder_crypto_manager& manager,
                                                std::vector<ObfuscatedString>& questions,
                                                std::vector<ObfuscatedString>& answers) const;
  void distribute_other_half_for_password_reset(vaulder_crypto_manager& manager,
                                                const vaulder_key_set& coordinator_key_set);
  void undistribute_other_half_for_password_reset(const std::string& coordinator_name);
  [[nodiscard]] bool is_password_reset_coordinator(const std::string& name,
                                                   int32_t* key_index) const;
  void get_distributed_password_reset_questions(vaulder_crypto_manager& manager,
                                                const std::string& coordinator_name,
                                                const asymmetric_reference& coordinator_key,
                                                std::vector<ObfuscatedString>& questions) const;
  void recover_encryption_master_key_by_password_reset(
      vaulder_crypto_manager& manager, const std::string& coordinator_name,
      const asymmetric_reference& coordinator_key, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers,
      const vaulder_passphrase_key& new_passphrase_key);
  // Withdraws password reset: every member of it wiped and back at its unset value, the
  // coordinators' halves deleted (the user leaves password reset).
  void clear_password_reset();
  // Withdraws the account-recovery enrolment: threshold, agents, splits and the recovery
  // package.
  void clear_account_recovery();

  // Account recovery: k of the n agents disclose their shares to a coordinator.
  void split_encryption_master_key_for_account_recovery(
      vaulder_crypto_manager& manager, int32_t threshold, int32_t agent_count,
      const std::vector<const vaulder_key_set*>& agent_key_sets);
  void get_account_recovery_agents(std::vector<std::string>& names) const;
  [[nodiscard]] bool is_account_recovery_agent(const std::string& name, int32_t* key_index) const;
  void disclose_account_recovery_split(vaulder_crypto_manager& manager,
                                       const std::string& agent_name,
                                       const asymmetric_reference& agent_key,
                                       const vaulder_key_set& coordinator_key_set);
  [[nodiscard]] bool has_disclosed_account_recovery_split(
      const std::string& coordinator_name) const;
  [[nodiscard]] bool get_disclosed_account_recovery_split(const std::string& coordinator_name,
                                                          const std::string& agent_name,
                                                          int32_t* key_index) const;
  void remove_disclosed_account_recovery_splits_by_agent(const std::string& agent_name);
  void remove_disclosed_account_recovery_splits_by_coordinator(const std::string& coordinator_name);
  [[nodiscard]] bool is_account_recovery_threshold_exceeded() const;
  void recover_encryption_master_key_by_account_recovery(
      vaulder_crypto_manager& manager, const std::string& coordinator_name,
      const std::vector<asymmetric_reference>& coordinator_keys,
      const vaulder_passphrase_key& new_passphrase_key);

  // The non-secret part other members and the user interface may see: the flags, the
  // coordinators holding a password-reset half and the account-recovery agents with their key
  // indexes, the threshold, the agent count and which agent disclosed to which coordinator.
  // Every wrapped key, package, verifier, share and encrypted half is left empty, and the
  // copy holds no open handle: it serves the enrolment questions above, never a recovery.
  vaulder_master_keys public_part() const;

  bool is_set() const { return set_; }
  bool is_signing_master_key_missing() const { return signing_master_key_missing_; }
  bool is_password_reset_set() const { return password_reset_set_; }
  bool is_account_recovery_set() const { return account_recovery_set_; }
  int32_t get_account_recovery_threshold() const { return threshold_; }
  int32_t get_account_recovery_agent_count() const { return agent_count_; }
  const ClearBuffer& get_wrapped_signing_master_key() const { return wrapped_signing_; }
  const ClearBuffer& get_wrapped_encryption_master_key() const { return wrapped_encryption_; }
  const std::vector<std::unique_ptr<distributed_other_half>>& get_distributed_other_halves() const {
    return halves_;
  }
  const std::vector<std::unique_ptr<split>>& get_splits() const { return splits_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  friend class vaulder_master_keys_test_peer;

  void require_set(const char* function) const;
  void require_password_reset(const char* function) const;
  void require_account_recovery(const char* function) const;
  // Replaces the wrapped encryption master key by `recovered` wrapped under the new passphrase
  // key and leaves the record without its signing master key.
  void adopt_recovered_key(vaulder_crypto_manager& manager, master_reference& recovered,
                           const vaulder_passphrase_key& new_passphrase_key);

  bool set_ = false;
  bool signing_master_key_missing_ = false;
  ClearBuffer wrapped_signing_;
  ClearBuffer wrapped_encryption_;
  bool password_reset_set_ = false;
  ClearBuffer verifier_salt_;
  int32_t verifier_count_ = -1;
  ClearBuffer verifier_;
  ClearBuffer answers_package_;
  ClearBuffer user_questions_package_;
  ClearBuffer qa_key_salt_;
  int32_t qa_key_count_ = -1;
  ClearBuffer first_share_;
  ClearBuffer s_under_e_;
  ClearBuffer second_share_;
  ClearBuffer coordinator_questions_package_;
  ClearBuffer reset_master_key_package_;
  vaulder::owned_array<distributed_other_half> halves_;
  bool account_recovery_set_ = false;
  int32_t threshold_ = -1;
  int32_t agent_count_ = -1;
  ClearBuffer recovery_master_key_package_;
  vaulder::owned_array<split> splits_;

  master_reference signing_handle_;
  master_reference encryption_handle_;
};

#endif  // ENGINE_OBJECTS_MASTER_KEYS_H
