// The system secret store over libsecret: the desktop's secret service
// (GNOME Keyring, KWallet's service, KeePassXC...) reached over D-Bus.
// Each secret is one item of the default collection, found by the schema
// (the app identifier) and the attribute `field` = the secret's name.
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/secret_store.h"
#include "secrets/secret_names.h"

namespace quirelle {
namespace {

constexpr const char* kFieldAttribute = "field";

struct SchemaUnref {
  void operator()(SecretSchema* s) const noexcept {
    if (s) secret_schema_unref(s);
  }
};
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaUnref>;

struct HashUnref {
  void operator()(GHashTable* t) const noexcept {
    if (t) g_hash_table_unref(t);
  }
};
using HashPtr = std::unique_ptr<GHashTable, HashUnref>;

struct ValueUnref {
  void operator()(SecretValue* v) const noexcept {
    if (v) secret_value_unref(v);
  }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct ItemListFree {
  void operator()(GList* list) const noexcept { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

Error service_error(const std::string& what, GError* raw) {
  gtk::GErrorPtr error(raw);
  return make_error(ErrorCode::unavailable, "The system secret store could not " + what + ": " +
                                                (error ? error->message : "no reason given"));
}

HashPtr field_attributes(std::string_view name) {
  HashPtr attrs(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attrs.get(), g_strdup(kFieldAttribute), g_strndup(name.data(), name.size()));
  return attrs;
}

class LibsecretStore final : public SecretStore {
 public:
  LibsecretStore(gtk::GObjectPtr<SecretService> service, SchemaPtr schema, std::string label_prefix)
      : service_(std::move(service)), schema_(std::move(schema)), label_prefix_(std::move(label_prefix)) {}

  SecretStoreKind kind() const override { return SecretStoreKind::system; }

  Result<SecretMap> read_all() override {
    HashPtr none(g_hash_table_new(g_str_hash, g_str_equal));
    GError* error = nullptr;
    // One round trip for every item of the schema; UNLOCK lets the desktop
    // ask the author to unlock a locked keyring instead of reading nothing.
    ItemList items(secret_service_search_sync(
        service_.get(), schema_.get(), none.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error));
    if (error) return service_error("be read", error);
    SecretMap out;
    for (GList* l = items.get(); l; l = l->next) {
      auto* item = SECRET_ITEM(l->data);
      HashPtr attrs(secret_item_get_attributes(item));
      const auto* name = static_cast<const char*>(g_hash_table_lookup(attrs.get(), kFieldAttribute));
      ValuePtr value(secret_item_get_secret(item));
      if (!name || !value || !secrets::is_secret_name(name)) continue;
      const gchar* text = secret_value_get_text(value.get());
      if (text && *text) out.insert_or_assign(name, text);
    }
    return out;
  }

  Result<void> write(std::string_view name, std::string_view value) override {
    HashPtr attrs = field_attributes(name);
    ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const std::string label = label_prefix_ + " " + std::string(secrets::secret_label(name));
    GError* error = nullptr;
    // The default collection is the author's login keyring; an item with the
    // same attributes is replaced, not duplicated.
    if (!secret_service_store_sync(service_.get(), schema_.get(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), secret.get(), nullptr, &error)) {
      return service_error("save the " + std::string(secrets::secret_label(name)), error);
    }
    return {};
  }

  Result<void> remove(std::string_view name) override {
    HashPtr attrs = field_attributes(name);
    GError* error = nullptr;
    // FALSE without an error means nothing matched: already gone.
    if (!secret_service_clear_sync(service_.get(), schema_.get(), attrs.get(), nullptr, &error) && error) {
      return service_error("remove the " + std::string(secrets::secret_label(name)), error);
    }
    return {};
  }

 private:
  gtk::GObjectPtr<SecretService> service_;
  SchemaPtr schema_;
  std::string label_prefix_;
};

}  // namespace

Result<std::unique_ptr<SecretStore>> make_system_secret_store(const SystemSecretStoreOptions& options) {
  GError* error = nullptr;
  const auto flags = static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION);
  // A service object of our own, not libsecret's process-wide one, so the
  // store lets go of it when it goes.
  SecretService* raw = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, flags, nullptr, &error);
  if (!raw) return service_error("be reached", error);
  auto service = gtk::adopt(raw);

  // A service with no default collection (a fresh headless session) would
  // fail every save, or hang on a prompt nobody can answer: treat it as absent.
  SecretCollection* collection =
      secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                       &error);
  if (!collection) {
    if (error) return service_error("be opened", error);
    return make_error(ErrorCode::unavailable, "The system secret store has no default keyring");
  }
  g_object_unref(collection);

  SchemaPtr schema(secret_schema_new(options.schema_name.c_str(), SECRET_SCHEMA_NONE, kFieldAttribute,
                                     SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr));
  return std::unique_ptr<SecretStore>(
      std::make_unique<LibsecretStore>(std::move(service), std::move(schema), options.label_prefix));
}

}  // namespace quirelle
