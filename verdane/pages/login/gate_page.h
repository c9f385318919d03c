#pragma once
// The start-up gate: the first page of the root route table. It restores the saved session
// (remote configuration, API base, token and, with a token, the cached user and subscription),
// then replaces itself without a transition by "/home" when a token is stored or by "/login"
// when none is, and leaves a background task that checks the API host and renews the session.
// It shows only the page's surface colour meanwhile.
#include "platform/toolkit/widgets/element.h"

#include <qcoro/qcorotask.h>

namespace sc {
class Container;
}

namespace ks::pages {

class SignInPort;

class GatePage : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The gate's decision: true when a token is stored after the restore, which then starts the
// warm-up below. Any failure on the way means signed out, without the warm-up.
QCoro::Task<bool> resolveGate(SignInPort* port, sc::Container* container);

// The background check of the host and renewal of the session after the decision.
QCoro::Task<> warmUpSessionInBackground(SignInPort* port, sc::Container* container);

}  // namespace ks::pages
