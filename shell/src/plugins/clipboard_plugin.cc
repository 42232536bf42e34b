/*
 * Registers the single clipboard command, which writes text. A missing or null text writes an
 * empty string, and any other non-string value is refused. A clipboard failure becomes the reply.
 * The handler holds the clipboard by reference, so the clipboard must outlive the table.
 */
#include "plugins/clipboard_plugin.h"

namespace quirelle {

Result<void> register_clipboard_manager(CommandTable& table, Clipboard& clipboard) {
  return table.add({"plugin:clipboard-manager|write_text", ScopeKind::none, nullptr,
                    [&clipboard](CommandCall call, Reply reply) {
                      const auto& text = call.args.is_object() ? call.args.value("text", nlohmann::json()) : nullptr;
                      // Null is allowed through on purpose; only a present value of the wrong type
                      // is an error.
                      if (!text.is_null() && !text.is_string()) {
                        return reply(make_error(ErrorCode::invalid_argument, "write_text needs {text} as a string"));
                      }
                      auto written = clipboard.write_text(text.is_string() ? text.get<std::string>() : "");
                      if (!written) return reply(written.error());
                      reply(CommandAnswer::of(nullptr));
                    }});
}

}  // namespace quirelle
