#include "plugins/secrets_plugin.h"

namespace quirelle {
namespace {

void answer(const Reply& reply, Result<void> result) {
  if (!result) return reply(result.error());
  reply(CommandAnswer::of(nullptr));
}

}  // namespace

Result<void> register_secrets(CommandTable& table, secrets::SecretsService& service) {
  if (auto added = table.add({"plugin:secrets|set", ScopeKind::none, nullptr,
                              [&service](CommandCall call, Reply reply) {
                                const auto name = string_arg(call.args, "name");
                                const auto value = string_arg(call.args, "value");
                                if (!name || !value) {
                                  return reply(make_error(ErrorCode::invalid_argument,
                                                          "set needs {name, value} as strings"));
                                }
                                service.set(*name, *value, [reply](Result<void> r) { answer(reply, std::move(r)); });
                              }});
      !added) {
    return added;
  }
  if (auto added = table.add({"plugin:secrets|clear", ScopeKind::none, nullptr,
                              [&service](CommandCall call, Reply reply) {
                                const bool named = call.args.is_object() && call.args.contains("name");
                                const auto name = string_arg(call.args, "name");
                                if (named && !name) {
                                  return reply(make_error(ErrorCode::invalid_argument,
                                                          "clear takes {name} as a string, or nothing to clear all"));
                                }
                                service.clear(name, [reply](Result<void> r) { answer(reply, std::move(r)); });
                              }});
      !added) {
    return added;
  }
  return table.add({"plugin:secrets|store_kind", ScopeKind::none, nullptr, [&service](CommandCall, Reply reply) {
                      reply(CommandAnswer::of({{"store", secret_store_kind_name(service.kind())}}));
                    }});
}

}  // namespace quirelle
