#pragma once
// A private secret service for the window tests: a D-Bus session bus of our
// own with GNOME Keyring on it, its login keyring unlocked with an empty
// password and kept in a temporary folder. Set up once for the whole binary,
// before anything connects to a session bus, so the author's real keyring is
// never touched.
#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "window/window_harness.h"

namespace quirelle::testing {

class PrivateKeyring : public ::testing::Environment {
  // The daemons hold the test's output open: one left behind by a crashed test
  // would keep ctest waiting on that output until the test's time limit.
  static void die_with_parent(gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    const std::string home = home_->path.string();

    // The bus: dbus-daemon prints its address on stdout once it listens.
    const gchar* bus_argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(bus_argv), nullptr,
                                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), die_with_parent, nullptr, &bus_pid_,
                                         nullptr, &out, nullptr, &error))
        << (error ? error->message : "");
    std::string address;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(out);
    ASSERT_FALSE(address.empty()) << "dbus-daemon printed no address";
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);

    // The keyring, with its files under the temporary home; --unlock reads
    // the login password from stdin and makes the login keyring with it.
    gchar** envp = g_get_environ();
    envp = g_environ_setenv(envp, "HOME", home.c_str(), TRUE);
    envp = g_environ_setenv(envp, "XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
    envp = g_environ_setenv(envp, "XDG_RUNTIME_DIR", home.c_str(), TRUE);
    const gchar* keyring_argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
    gint in = -1;
    const bool spawned = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(keyring_argv), envp,
                                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                                           G_SPAWN_STDOUT_TO_DEV_NULL),
                                                  die_with_parent, nullptr, &keyring_pid_, &in, nullptr, nullptr, &error);
    g_strfreev(envp);
    ASSERT_TRUE(spawned) << (error ? error->message : "");
    // The empty password, as a line: without the line end it creates no login keyring.
    EXPECT_EQ(::write(in, "\n", 1), 1);
    ::close(in);

    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_TRUE(bus_) << (error ? error->message : "");
    // This bus goes away before the process does; that must not end the process.
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    bool appeared = false;
    const guint watch = g_bus_watch_name_on_connection(
        bus_, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; },
        nullptr, &appeared, nullptr);
    const bool ready = spin_until([&appeared] { return appeared; });
    g_bus_unwatch_name(watch);
    ASSERT_TRUE(ready) << "gnome-keyring-daemon never took the secrets name";
  }

  void TearDown() override {
    stop(keyring_pid_);
    if (bus_) g_object_unref(bus_);
    stop(bus_pid_);
    home_.reset();
  }

 private:
  static void stop(GPid& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    pid = 0;
  }

  std::unique_ptr<TempDir> home_;
  GPid bus_pid_ = 0;
  GPid keyring_pid_ = 0;
  GDBusConnection* bus_ = nullptr;
};

}  // namespace quirelle::testing
