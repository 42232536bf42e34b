#pragma once
// Recording fakes for the shell's service interfaces: each keeps what it was
// asked to do, and can be told to fail.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/file_writer.h"
#include "platform/opener.h"
#include "platform/save_dialog.h"
#include "platform/user_folders.h"
#include "platform/window_queries.h"

namespace quirelle::testing {

struct FakeClipboard : Clipboard {
  std::vector<std::string> written;
  std::optional<Error> fail;
  Result<void> write_text(std::string_view text) override {
    if (fail) return *fail;
    written.emplace_back(text);
    return {};
  }
};

struct FakeOpener : Opener {
  std::vector<std::string> opened;
  std::optional<Error> fail;
  Result<void> open_url(const std::string& url) override {
    if (fail) return *fail;
    opened.push_back(url);
    return {};
  }
};

/// Holds each chooser open until the test answers for the author.
struct FakeSaveDialog : SaveDialog {
  std::vector<SaveRequest> requests;
  std::vector<SaveAnswer> pending;
  void choose(SaveRequest request, SaveAnswer done) override {
    requests.push_back(std::move(request));
    pending.push_back(std::move(done));
  }
  void answer(Result<std::optional<std::string>> chosen) {
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done(std::move(chosen));
  }
};

struct FakeFileWriter : FileWriter {
  struct Write {
    std::string path;
    std::string bytes;
    WriteOptions options;
  };
  std::vector<Write> writes;       ///< write_file calls, and each handle write
  std::vector<std::string> opened;
  std::optional<Error> fail;

  Result<void> write_file(const std::string& path, std::string_view bytes, const WriteOptions& options) override {
    if (fail) return *fail;
    writes.push_back({path, std::string(bytes), options});
    return {};
  }

  Result<std::unique_ptr<OpenFile>> open(const std::string& path, const WriteOptions& options) override {
    if (fail) return *fail;
    opened.push_back(path);
    struct File : OpenFile {
      FakeFileWriter* owner;
      std::string path;
      WriteOptions options;
      File(FakeFileWriter* o, std::string p, WriteOptions w) : owner(o), path(std::move(p)), options(w) {}
      Result<std::size_t> write(std::string_view bytes) override {
        owner->writes.push_back({path, std::string(bytes), options});
        return bytes.size();
      }
    };
    return std::unique_ptr<OpenFile>(std::make_unique<File>(this, path, options));
  }
};

struct FakeUserFolders : UserFolders {
  std::map<UserFolder, std::string> folders;
  std::string home_dir;
  std::optional<std::string> folder(UserFolder which) const override {
    const auto it = folders.find(which);
    if (it == folders.end()) return std::nullopt;
    return it->second;
  }
  std::string home() const override { return home_dir; }
};

struct FakeWindowQueries : WindowQueries {
  WindowFacts facts;
  std::vector<MonitorFacts> screens;
  PixelPosition cursor;
  int toggles = 0;
  std::vector<PixelPosition> asked_points;

  WindowFacts window() const override { return facts; }
  std::vector<MonitorFacts> monitors() const override { return screens; }
  std::optional<MonitorFacts> current_monitor() const override {
    if (screens.empty()) return std::nullopt;
    return screens.front();
  }
  std::optional<MonitorFacts> primary_monitor() const override { return current_monitor(); }
  std::optional<MonitorFacts> monitor_at(PixelPosition point) const override {
    for (const auto& m : screens) {
      if (point.x >= m.position.x && point.x < m.position.x + m.size.width && point.y >= m.position.y &&
          point.y < m.position.y + m.size.height) {
        return m;
      }
    }
    return std::nullopt;
  }
  PixelPosition cursor_position() const override { return cursor; }
  void toggle_maximize() override {
    ++toggles;
    facts.maximized = !facts.maximized;
  }
};

}  // namespace quirelle::testing
