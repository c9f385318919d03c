#include <gtest/gtest.h>

#include "helper/service/command_line.h"
#include "platform/system/service_manager.h"

namespace ks::helper {
namespace {

std::vector<HelperArg> args(std::initializer_list<std::string> list) {
  std::vector<HelperArg> out;
  for (const auto& a : list) out.push_back({a, true});
  return out;
}

TEST(HelperCommandLine, ChoosesTheActionOrFailsWithTheFixedMessage) {
  struct Case {
    std::vector<HelperArg> args;
    std::string expect;  // "install N", "uninstall", "run SID" or the error message
  } cases[] = {
      {args({}), "the helper service was registered without an owner; reinstall it"},
      {args({"uninstall"}), "uninstall"},
      {args({"uninstall", "now"}), "unknown helper command: uninstall"},
      {args({"Install", "--owner-pid", "1"}), "unknown helper command: Install"},
      {args({"--owner-sid"}), "unknown helper command: --owner-sid"},
      {args({"--owner-sid", "S-1-5-18"}), "run S-1-5-18"},
      {args({"--owner-sid", "s-1-5-18"}), "--owner-sid is not a SID"},
      {args({"--owner-sid", "S-1-"}), "--owner-sid is not a SID"},
      {args({"--owner-sid", "S-1-5-"}), "--owner-sid is not a SID"},
      {args({"--owner-sid", "S-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}),
       "run S-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"},
      {args({"--owner-sid", "S-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17"}), "--owner-sid is not a SID"},
      {args({"--owner-sid", "S-1-5-2x"}), "--owner-sid is not a SID"},
      {args({"install", "--owner-pid", "+42"}), "install 42"},
      {args({"install", "--owner-pid", "4294967295"}), "install 4294967295"},
      {args({"install", "--owner-pid", "4294967296"}), "--owner-pid is not a process ID"},
      {args({"install", "--owner-pid", "0"}), "--owner-pid is not a process ID"},
      {args({"install", "--owner-pid", "-1"}), "--owner-pid is not a process ID"},
      {args({"install", "--owner-pid", ""}), "--owner-pid is not a process ID"},
      {args({"install", "--owner-pid", " 1"}), "--owner-pid is not a process ID"},
      {args({"install", "--owner-pid"}), "install takes exactly --owner-pid <pid>"},
      {args({"install", "--owner-sid", "S-1-5-18"}), "install takes exactly --owner-pid <pid>"},
      {args({"install", "--owner-pid", "1", "extra"}), "install takes exactly --owner-pid <pid>"},
      {{{"\xef\xbf\xbd" "x", false}}, "unknown helper command: \xef\xbf\xbd" "x"},
      {{{"--owner-sid", true}, {"S-1-5-18", false}}, "--owner-sid is not a SID"},
  };
  for (const auto& c : cases) {
    auto parsed = parseHelperCommand(c.args);
    std::string got;
    if (!parsed) got = parsed.error().message();
    else if (auto* i = std::get_if<InstallCommand>(&*parsed)) got = "install " + std::to_string(i->ownerPid);
    else if (std::holds_alternative<UninstallCommand>(*parsed)) got = "uninstall";
    else got = "run " + std::get<RunCommand>(*parsed).ownerSid;
    EXPECT_EQ(got, c.expect);
  }
}

TEST(HelperErrorReport, ShowsTheCausesNumberedWhenThereAreSeveral) {
  EXPECT_EQ(errorReport(sys::Error("plain")), "Error: plain\n");
  EXPECT_EQ(errorReport(sys::Error("No such process (os error 3)").context("read the account of process 7")),
            "Error: read the account of process 7\n\nCaused by:\n    No such process (os error 3)\n");
  EXPECT_EQ(errorReport(sys::winapiError(5).context("open Windows service manager")),
            "Error: open Windows service manager\n\nCaused by:\n    0: IO error in winapi call\n"
            "    1: Access is denied (os error 5)\n");
}

}  // namespace
}  // namespace ks::helper
