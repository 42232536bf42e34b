#pragma once
// The event channel. The page registers listeners (listen -> an event id,
// unlisten); an emit, from the page or from native code, reaches each
// listener through the bridge's callback table: a script run in the top frame
// calls window.__QUIRELLE_INTERNALS__.runCallback(handler, {event, id, payload}).
//
//   listen   {event, target?, handler} -> event id
//   unlisten {event, eventId} -> null
//   emit     {event, payload?} -> null
//   emit_to  {target, event, payload?} -> null; reaches listeners only when the
//            target names the window "main" (the only one) or any window
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command_table.h"

namespace quirelle {

/// Runs script in the top frame of the window; the result is dropped.
using RunScript = std::function<void(const std::string& source)>;

class EventHub {
 public:
  explicit EventHub(RunScript run) : run_(std::move(run)) {}

  /// Registers a page listener; returns its id.
  std::uint32_t listen(std::string event, std::uint64_t handler);
  void unlisten(std::uint32_t id);
  /// Delivers an event to every page listener of that name.
  void emit(std::string_view event, const nlohmann::json& payload);
  /// Forgets every listener: the page that registered them is gone.
  void clear() { listeners_.clear(); }

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::uint64_t handler;
  };
  RunScript run_;
  std::vector<Listener> listeners_;
  std::uint32_t next_ = 1;
};

/// Letters, digits, '-', '/', ':' and '_': names that cannot smuggle script.
bool valid_event_name(std::string_view name);

[[nodiscard]] Result<void> register_event(CommandTable& table, EventHub& hub);

}  // namespace quirelle
