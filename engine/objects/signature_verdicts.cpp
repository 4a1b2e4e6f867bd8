/*
 * Bounds the set of passed inputs and chains a thread's open scopes through previous_, so scopes
 * must close in the reverse order of their opening.
 */
#include "engine/objects/signature_verdicts.h"

#include <utility>

namespace vaulder {

namespace {

thread_local signature_verdicts* t_verdicts = nullptr;

}  // namespace

void signature_verdicts::remember(std::string inputs) {
  // At 262144 entries the set is emptied before the insert, even when these inputs are already in
  // it.
  if (passed_.size() >= kMaxVerdicts) passed_.clear();
  passed_.insert(std::move(inputs));
}

signature_verdicts::scope::scope(signature_verdicts& verdicts) : previous_(t_verdicts) {
  t_verdicts = &verdicts;
}

signature_verdicts::scope::~scope() { t_verdicts = previous_; }

signature_verdicts* signature_verdicts::current() { return t_verdicts; }

}  // namespace vaulder
