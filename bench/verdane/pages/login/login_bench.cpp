// The sign-in press to the first frame of "/home" at 1280 x 720: the form's validation, the
// sign-in over a port that answers at once (the panel's round trip is not in it), the stored
// credentials, the login completion and the route with its first frame. Target: 300 ms with the
// loopback round trip.
#include "tests/verdane/pages/login/sign_in_fake.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/login_page.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ks;

void BM_LoginPressToHomeFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto h = std::make_unique<pages::testing::SignInHarness>();
    h->start(tk::mk<pages::LoginPage>());
    h->t->enterText(pages::testing::fieldOf("Email"), QStringLiteral("user@example.com"));
    h->t->enterText(pages::testing::fieldOf("Password"), QStringLiteral(" s3cret pass "));
    state.ResumeTiming();
    h->t->tap(tk::test::byType<pages::AuthMainButton>());
    int frames = 0;
    while (!h->routes.contains(QStringLiteral("/home")) && frames < 100) {
      h->t->pump(tk::ms(16));
      ++frames;
    }
    h->t->pump();
    state.PauseTiming();
    if (!h->routes.contains(QStringLiteral("/home"))) state.SkipWithError("no /home");
    h.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoginPressToHomeFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
