#pragma once
// The scripts Qt WebEngine pages get: the host side of the bridge (in an isolated world, where the
// web channel lives), the page side (`kestrova.callHandler`) and the wrapper of app scripts.
#include <QString>

namespace tk::webbridge {

// Installed in the isolated world of the main frame only: forwards the page's call events to the
// app's host object and its replies back as events. Needs qwebchannel.js before it.
QString hostScript();
// Installed in the page's world of the main frame: `kestrova.callHandler(name, ...args)` returns
// a promise of the app's reply.
QString pageScript();
// `body` as an async function whose value (or error) comes back as the result of script `id`.
QString wrapScript(int id, const QString& body);

}  // namespace tk::webbridge
