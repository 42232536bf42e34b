/*
 * Registers the command that hands an address to the desktop's default handler, and gives the
 * window's outside navigations the same opener. Each path opens an address only when the opener's
 * URL scope admits it: the command declares ScopeKind::opener and extracts the url as its scoped
 * target, and open_external_url checks opener_url_scope itself.
 */
#include "plugins/opener_plugin.h"

#include "ipc/url_scope.h"

namespace quirelle {

Result<void> register_opener(CommandTable& table, Opener& opener) {
  return table.add({
      "plugin:opener|open_url",
      ScopeKind::opener,
      // A missing address is an empty one, which the scope refuses: never skip the check.
      [](const CommandCall& call) { return std::optional<std::string>(string_arg(call.args, "url").value_or("")); },
      [&opener](CommandCall call, Reply reply) {
        // A "with" key that is present but null counts as absent, so a caller that always sends it
        // as null still succeeds.
        if (call.args.contains("with") && !call.args["with"].is_null()) {
          return reply(make_error(ErrorCode::invalid_argument,
                                  "Opening with a chosen program is not supported; the desktop's default is used"));
        }
        auto opened = opener.open_url(call.scoped_target);
        if (!opened) return reply(opened.error());
        reply(CommandAnswer::of(nullptr));
      },
  });
}

bool open_external_url(Opener& opener, const std::string& url) {
  if (!url_in_scope(url, opener_url_scope())) return false;
  return opener.open_url(url).ok();
}

}  // namespace quirelle
