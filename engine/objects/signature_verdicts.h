// The verdicts of cached signature checks already made: a signature whose cached verification
// held once (or that verified in full and got its cache value) is answered again without
// hashing its signed message and computing its cache value anew, as long as every input of
// that check is byte for byte the same (the signed fields, the data digest, the signature, the
// signer's public key, the cache key's index and the cache value). Any other input is checked
// as before. Only passes are kept: a refusal is made, and logged, every time.
//
// The verdicts are the verifying user's for one cache key set: the owner clears them when the
// current user or the database changes. A check uses them while a scope is open on its thread.
#ifndef ENGINE_OBJECTS_SIGNATURE_VERDICTS_H
#define ENGINE_OBJECTS_SIGNATURE_VERDICTS_H

#include <cstddef>
#include <string>
#include <unordered_set>

namespace vaulder {

class signature_verdicts {
 public:
  // Past this many the oldest are not told apart: all are dropped and gathered again.
  static constexpr size_t kMaxVerdicts = 1 << 18;

  signature_verdicts() = default;
  signature_verdicts(const signature_verdicts&) = delete;
  signature_verdicts& operator=(const signature_verdicts&) = delete;

  bool holds(const std::string& inputs) const { return passed_.count(inputs) != 0; }
  void remember(std::string inputs);
  void clear() { passed_.clear(); }
  size_t size() const { return passed_.size(); }

  // Makes `verdicts` the calling thread's until destroyed; scopes nest.
  class scope {
   public:
    explicit scope(signature_verdicts& verdicts);
    ~scope();
    scope(const scope&) = delete;
    scope& operator=(const scope&) = delete;

   private:
    signature_verdicts* previous_;
  };
  // The calling thread's verdicts, or null.
  static signature_verdicts* current();

 private:
  std::unordered_set<std::string> passed_;
};

}  // namespace vaulder

#endif  // ENGINE_OBJECTS_SIGNATURE_VERDICTS_H
