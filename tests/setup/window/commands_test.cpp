// The command dispatcher and the install command, with the runner, the system
// and the application passed in; the real silent install of the stand-in
// installer where two installs meet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/fault.h"
#include "common/version.h"
#include "platform/files.h"
#include "runner/installer.h"
#include "runner/payload.h"
#include "runner/uninstall.h"
#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/task_runtime.h"
#include "window/commands.h"

namespace quibrel::window {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// One answer as it arrived: whether the call was resolved or rejected, and the JSON value it
// carried.
struct Reply {
  bool resolved = false;
  nlohmann::json value;
};

// Collects the answers of the calls it hands out; answers may come from any thread.
class Replies {
 public:
  // Every channel feeds one shared list, whatever the command name. The callback captures this, so
  // the Replies object must outlive every channel and every job that may still answer on it. Each
  // answer is appended under the lock and wakes all waiters.
  shell::ReplyChannel channel(std::string command) {
    return shell::ReplyChannel(std::move(command), [this](bool resolved, nlohmann::json value) {
      std::lock_guard lock(mutex_);
      replies_.push_back({resolved, std::move(value)});
      changed_.notify_all();
    });
  }

  // Waits for `count` answers; a missing answer fails the test instead of hanging it.
  std::vector<Reply> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Waits up to one minute for at least count answers. On timeout it records a failure but still
    // returns what did arrive, so the callers' size assertions report the shortfall instead of
    // blocking.
    const bool arrived = changed_.wait_for(lock, std::chrono::minutes(1), [&] { return replies_.size() >= count; });
    EXPECT_TRUE(arrived) << "only " << replies_.size() << " of " << count << " answers arrived";
    return replies_;
  }

  // A copy taken under the lock without waiting; request_exit uses it to count the replies already
  // sent at the moment the exit is asked for.
  std::vector<Reply> now() {
    std::lock_guard lock(mutex_);
    return replies_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reply> replies_;
};

// The runner and the application as the dispatcher sees them, recording what
// it was asked to do, in order.
struct World {
  // Default recorded program; cases call reset() on it to model a machine with no install record.
  std::optional<std::string> installed = "/opt/quibrel/quibrel";
  Status start_result = success();
  Status classic_result = success();
  bool exit_can_be_posted = true;
  std::vector<std::string> log;
  Replies* replies = nullptr;

  // Builds a fresh set of ports on each call. Every lambda captures this, so the World must
  // outlive the dispatch and any job it starts. The silent install here is a plain success that
  // InstallTest swaps out.
  CommandPorts ports() {
    CommandPorts p;
    p.installed_exe_path = [this] {
      log.push_back("installed_exe_path");
      return installed;
    };
    p.start_program = [this](const std::string& program) {
      log.push_back("start " + program);
      return start_result;
    };
    p.run_classic_installer = [this] {
      log.push_back("run_classic_installer");
      return classic_result;
    };
    p.run_silent_install = [] { return success(); };
    // Relies on replies having been set first; DispatcherTest's constructor and the table test set
    // it before any dispatch.
    p.request_exit = [this](int code) {
      // The reply must not have been sent yet when the exit is requested.
      log.push_back("request_exit " + std::to_string(code) + " after " +
                    std::to_string(replies->now().size()) + " replies");
      return exit_can_be_posted;
    };
    p.cleanup_before_exit = [this] { log.push_back("cleanup"); };
    p.exit_process = [this](int code) { log.push_back("exit_process " + std::to_string(code)); };
    p.runtime = []() -> shell::TaskRuntime& { return shell::task_runtime(); };
    return p;
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  // replies is declared before world, so it is built first and destroyed last, and the pointer
  // stays valid for the world's whole life.
  DispatcherTest() { world.replies = &replies; }

  // Returns whether the dispatcher claimed the name; any answer arrives on a channel named after
  // the call.
  bool call(std::string_view name) { return dispatch(world.ports(), name, replies.channel(std::string(name))); }

  Replies replies;
  World world;
};

struct NameCase {
  const char* name;
  std::optional<Command> command;
};

// Only the four exact names map to commands. Case changes, leading or trailing blanks or newlines,
// extra or missing letters, a hyphen for the underscore, and the empty name all give nullopt.
TEST(MatchCommand, ComparesBytesExactly) {
  const NameCase cases[] = {
      {"version", Command::version},
      {"install", Command::install},
      {"launch", Command::launch},
      {"fallback_classic", Command::fallback_classic},
      {"Version", std::nullopt},
      {"version ", std::nullopt},
      {" version", std::nullopt},
      {"versions", std::nullopt},
      {"versio", std::nullopt},
      {"LAUNCH", std::nullopt},
      {"launch\n", std::nullopt},
      {"fallback-classic", std::nullopt},
      {"fallback_classic2", std::nullopt},
      {"plugin:window|close", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match_command(c.name), c.command) << '"' << c.name << '"';
  }
  // An embedded NUL makes a name of the right length that is still not the command.
  EXPECT_EQ(match_command(std::string_view("launc\0", 6)), std::nullopt);
}

// A declined name must return false and call no port, so the log stays empty. None of the replies
// collected may be a resolution.
TEST_F(DispatcherTest, DeclinesUnknownNamesWithoutTouchingAnything) {
  for (const char* name : {"Version", "version ", "versions", "launch ", "Install", "unknown"}) {
    EXPECT_FALSE(call(name)) << name;
  }
  EXPECT_THAT(world.log, ElementsAre());
  for (const Reply& reply : replies.now()) EXPECT_FALSE(reply.resolved);
}

TEST_F(DispatcherTest, VersionAnswersTheSetupVersion) {
  EXPECT_TRUE(call("version"));
  const auto answers = replies.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].resolved);
  // dump() keeps the quotes, so this checks that the answer is a JSON string and not a number.
  EXPECT_EQ(answers[0].value.dump(), "\"0.1.44\"");
  EXPECT_THAT(world.log, ElementsAre());
}

TEST(InvokeHandler, VersionWithArgumentsIsAnsweredNormally) {
  Replies replies;
  // The call carries an object argument that the version command ignores; the answer matches the
  // argument-free dispatch above.
  shell::InvokeCall call{"version", nlohmann::json{{"ignored", true}, {"list", {1, 2}}},
                         shell::AppHandle(nullptr), replies.channel("version")};
  EXPECT_TRUE(invoke_handler(std::move(call)));
  const auto answers = replies.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].resolved);
  EXPECT_EQ(answers[0].value, "0.1.44");
}

// launch and fallback_classic: the one reply each gives, and what they asked
// of the runner and the application, in order (the exit before the reply).
struct AnsweredCase {
  const char* what;
  void (*arrange)(World&);
  const char* command;
  bool resolved;
  nlohmann::json value;
  std::vector<std::string> log;
};

TEST(Dispatcher, LaunchAndFallbackClassicAnswerOnce) {
  // Each case builds its own Replies and World so logs and answers never carry over. Trace of the
  // third case: installed_exe_path gives "/opt/quibrel/quibrel", the start succeeds, request_exit
  // is logged with 0 replies sent, and only then is the call resolved with null.
  const AnsweredCase cases[] = {
      {"launch without a record starts nothing", [](World& w) { w.installed.reset(); }, "launch",
       false, "kurulan uygulama bulunamadı", {"installed_exe_path"}},
      {"launch that cannot start keeps the window",
       [](World& w) { w.start_result = OutcomeMessage{"No such file or directory (os error 2)"}; },
       "launch", false, "uygulama açılamadı: No such file or directory (os error 2)",
       {"installed_exe_path", "start /opt/quibrel/quibrel"}},
      {"launch requests the exit before it replies", [](World&) {}, "launch", true, nullptr,
       {"installed_exe_path", "start /opt/quibrel/quibrel", "request_exit 0 after 0 replies"}},
      {"fallback_classic requests the exit before it replies", [](World&) {}, "fallback_classic",
       true, nullptr, {"run_classic_installer", "request_exit 0 after 0 replies"}},
      {"fallback_classic failure is answered unchanged",
       [](World& w) {
         // The classic installer's failure text is passed through as the rejection value without
         // any prefix, unlike the launch failure, which is prefixed.
         w.classic_result = OutcomeMessage{"geçici dosya yazılamadı: Permission denied (os error 13)"};
       },
       "fallback_classic", false, "geçici dosya yazılamadı: Permission denied (os error 13)",
       {"run_classic_installer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Replies replies;
    World world;
    world.replies = &replies;
    c.arrange(world);
    EXPECT_TRUE(dispatch(world.ports(), c.command, replies.channel(c.command)));
    const auto answers = replies.wait_for(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].resolved, c.resolved);
    EXPECT_EQ(answers[0].value, c.value);
    EXPECT_EQ(world.log, c.log);
  }
}

// With request_exit returning false, the last three log entries must be the exit request, cleanup
// and exit_process 0. exit_process here only logs, so the loop goes on to the second command.
TEST_F(DispatcherTest, AnExitThatCannotBePostedEndsTheProcessWithoutAReply) {
  world.exit_can_be_posted = false;
  for (const char* name : {"launch", "fallback_classic"}) {
    world.log.clear();
    EXPECT_TRUE(call(name));
    ASSERT_GE(world.log.size(), 3u);
    EXPECT_THAT(std::vector(world.log.end() - 3, world.log.end()),
                ElementsAre(MatchesRegex("request_exit 0 after .*"), "cleanup", "exit_process 0"));
  }
  // Neither command may answer with a resolved null, the success reply, once the exit could not be
  // posted.
  for (const Reply& reply : replies.now()) EXPECT_FALSE(reply.resolved && reply.value.is_null());
}

// A home, XDG folders and temporary folder of the test's own, for the real
// installer to install into; the environment is put back afterwards.
class PrivateHome {
 public:
  // Creates a unique folder through mkdtemp, saves the four variables, then points them into
  // subfolders of it. The environment is process-wide, so anything reading these variables while a
  // PrivateHome lives sees the private folders.
  PrivateHome() {
    std::string pattern = std::filesystem::temp_directory_path() / "quibrel-window-home.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
      const char* value = std::getenv(name);
      // An unset variable is saved as nullopt, so the destructor unsets it rather than leaving it
      // set to an empty string.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    const auto folder = [this](const char* name) {
      std::filesystem::create_directories(root_ / name);
      return (root_ / name).string();
    };
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", folder("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder("config").c_str(), 1);
    setenv("TMPDIR", folder("tmp").c_str(), 1);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;
  // Puts each saved variable back, then removes the whole private tree, ignoring any removal
  // error.
  ~PrivateHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The real uninstall reader and process start: a record that names a program
// in a folder that does not exist.
TEST(InvokeHandler, LaunchOfAMissingProgramGivesTheStartFailure) {
  const PrivateHome home;
  const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
  // The uninstall key as a folder path: the key name with backslashes turned into slashes, under
  // registry/HKEY_CURRENT_USER in the config folder.
  const auto key = config / "registry/HKEY_CURRENT_USER/Software/Microsoft/Windows/CurrentVersion/Uninstall/Quibrel";
  std::filesystem::create_directories(key);
  // Writes each ASCII byte followed by a zero byte, then a two-byte terminator; "ab" becomes 61 00
  // 62 00 00 00.
  const auto write_sz = [&key](const char* name, std::string_view ascii) {
    std::ofstream out(key / (std::string(name) + ".sz"), std::ios::binary);
    for (char c : ascii) out.put(c).put('\0');
    out.put('\0').put('\0');
  };
  // The recorded folder is never created, so starting the named program fails with os error 2.
  write_sz("InstallLocation", (config / "no-such-folder").string());
  write_sz("MainBinaryName", "quibrel");

  Replies replies;
  EXPECT_TRUE(invoke_handler(shell::InvokeCall{"launch", nullptr, shell::AppHandle(nullptr), replies.channel("launch")}));
  const auto answers = replies.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].resolved);
  EXPECT_EQ(answers[0].value, "uygulama açılamadı: No such file or directory (os error 2)");
}

// --- install ----------------------------------------------------------------

class InstallTest : public DispatcherTest {
 protected:
  // Swaps in the given job, dispatches install once, and waits for its single answer.
  std::vector<Reply> install_with(std::function<Status()> job) {
    CommandPorts ports = world.ports();
    ports.run_silent_install = std::move(job);
    EXPECT_TRUE(dispatch(ports, "install", replies.channel("install")));
    return replies.wait_for(1);
  }
};

TEST_F(InstallTest, ASuccessfulJobResolvesWithNull) {
  const auto answers = install_with([] { return success(); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].resolved);
  EXPECT_EQ(answers[0].value.dump(), "null");
}

TEST_F(InstallTest, AFailedJobRejectsWithItsMessage) {
  const auto answers = install_with([] { return Status(OutcomeMessage{"kurulum hata koduyla bitti (exit code: 2)"}); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].resolved);
  EXPECT_EQ(answers[0].value, "kurulum hata koduyla bitti (exit code: 2)");
}

TEST_F(InstallTest, AFaultInTheJobRejectsWithTheJoinFailure) {
  // A fault raised inside the job reaches the caller as the runtime's join failure. The message is
  // quoted with its quotes and newline escaped, and the task number may be any positive integer.
  const auto answers = install_with([]() -> Status { raise_fault("disk \"gone\"\n"); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].resolved);
  ASSERT_TRUE(answers[0].value.is_string());
  EXPECT_THAT(answers[0].value.get<std::string>(),
              MatchesRegex(R"(task [1-9][0-9]* panicked with message "disk \\"gone\\"\\n")"));
}

TEST_F(InstallTest, AJobTheRuntimeShutsDownRejectsAsCancelled) {
  // A runtime of the test's own that no longer runs blocking jobs.
  shell::TaskRuntime runtime;
  // Blocking jobs are stopped before the dispatch, so the job must never run (ran stays false) and
  // the answer is a cancellation.
  runtime.stop_blocking();
  bool ran = false;
  CommandPorts ports = world.ports();
  ports.runtime = [&runtime]() -> shell::TaskRuntime& { return runtime; };
  ports.run_silent_install = [&ran] {
    ran = true;
    return success();
  };
  EXPECT_TRUE(dispatch(ports, "install", replies.channel("install")));
  const auto answers = replies.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].resolved);
  ASSERT_TRUE(answers[0].value.is_string());
  EXPECT_THAT(answers[0].value.get<std::string>(), MatchesRegex("task [1-9][0-9]* was cancelled"));
  EXPECT_FALSE(ran);
}

TEST_F(InstallTest, TwoInstallsRunAtOnce) {
  // Each job waits until both have started: only two jobs running at the same
  // time can both finish. The dispatcher and the command hold nothing back;
  // the real job is the one that makes a second install wait.
  std::mutex mutex;
  std::condition_variable both_started;
  int started = 0;
  // Each job counts itself in, then waits until the count reaches 2. If the two jobs ran one after
  // the other, the first would time out after a minute and reject.
  auto job = [&]() -> Status {
    std::unique_lock lock(mutex);
    ++started;
    both_started.notify_all();
    if (!both_started.wait_for(lock, std::chrono::minutes(1), [&] { return started == 2; })) {
      return OutcomeMessage{"the other install never ran"};
    }
    return success();
  };
  CommandPorts ports = world.ports();
  // Both dispatches use the same ports, and the job's by-reference captures make the two runs
  // share one counter, mutex and condition.
  ports.run_silent_install = job;
  EXPECT_TRUE(dispatch(ports, "install", replies.channel("install")));
  EXPECT_TRUE(dispatch(ports, "install", replies.channel("install")));
  const auto answers = replies.wait_for(2);
  ASSERT_EQ(answers.size(), 2u);
  for (const Reply& reply : answers) {
    EXPECT_TRUE(reply.resolved) << reply.value;
    EXPECT_TRUE(reply.value.is_null());
  }
}


// Two installs at once share the one temporary installer: without one waiting
// for the other, the second finds the file busy or gone. Several rounds, for
// each is a fresh race.
TEST_F(InstallTest, TwoRealInstallsAtOnceBothSucceed) {
  const PrivateHome home;
  CommandPorts ports = world.ports();
  // The real job writes the embedded installer to the temporary folder and runs it. PrivateHome's
  // TMPDIR and config folder keep the installer, its files and its record inside the private tree.
  ports.run_silent_install = [] { return run_silent_install(embedded_installer_payload()); };
  constexpr std::size_t kRounds = 5;
  for (std::size_t round = 1; round <= kRounds; ++round) {
    EXPECT_TRUE(dispatch(ports, "install", replies.channel("install")));
    EXPECT_TRUE(dispatch(ports, "install", replies.channel("install")));
    // Answers accumulate across rounds, so round r waits for 2r answers and checks every earlier
    // answer again as well; round 3 waits for 6.
    const auto answers = replies.wait_for(2 * round);
    ASSERT_EQ(answers.size(), 2 * round);
    for (const Reply& reply : answers) {
      EXPECT_TRUE(reply.resolved) << "round " << round << ": " << reply.value;
      EXPECT_TRUE(reply.value.is_null()) << "round " << round;
    }
  }
  // After all rounds, the record holds the setup version, the program it names exists, and no
  // temporary installer is left behind.
  EXPECT_EQ(read_uninstall_value("DisplayVersion"), std::optional<std::string>(kSetupVersion));
  const auto program = installed_exe_path();
  ASSERT_TRUE(program.has_value());
  EXPECT_TRUE(platform::path_exists(*program)) << *program;
  EXPECT_FALSE(platform::path_exists(temp_installer_path().value()));
}

}  // namespace
}  // namespace quibrel::window
