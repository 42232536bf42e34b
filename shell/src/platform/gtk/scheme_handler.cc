/*
 * Answers every request on the app scheme. on_request checks the host and routes the path through
 * the asset table, then serves an asset, hands a POST to the command bridge, or answers 404. Small
 * assets are answered inline, while large ones are built on a GTask worker and finished in its
 * completion callback. A bridge call first passes the gate on its headers alone. Its body is then
 * read asynchronously in 1 MiB pieces up to the limit, and the call goes to the handler with a
 * PendingCall that ends the request once. The asynchronous paths each keep their own copy of the
 * shared Settings pointer.
 */
#include "platform/gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "assets/asset_server.h"
#include "config/app_origin.h"
#include "platform/gtk/compat.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/window.h"

namespace quirelle::gtk {
namespace {

using assets::AssetResponse;
using Settings = std::shared_ptr<const SchemeSettings>;

// Bodies this large are decompressed on a worker (about a millisecond per
// 512 KiB), so a big module or model file never stalls the main loop.
constexpr std::uint32_t kOffThreadBytes = 512 * 1024;

// The body moves into a heap string that the GBytes frees when the stream lets go of it, so the
// bytes are not copied again. size is taken before the move because body is empty afterwards.
void finish(WebKitURISchemeRequest* request, int status, const assets::Headers& headers, std::string body) {
  const auto size = static_cast<gint64>(body.size());
  auto* owned = new std::string(std::move(body));
  GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  // The response is given the exact body length, so WebKit knows the full size up front.
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  // The header map carries Content-Type: setting headers replaces the content type.
  SoupMessageHeaders* map = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // append keeps duplicates, so several headers with the same name are all sent.
  for (const auto& [name, value] : headers) soup_message_headers_append(map, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), map);  // takes the map
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, AssetResponse response) {
  finish(request, response.status, response.headers, std::move(response.body));
}

// --- assets decompressed on a worker

struct DecompressJob {
  Settings settings;
  const assets::AssetEntry* entry;
  AssetResponse response;
};

// The completion callback gets the request as user data, with a reference taken here and adopted
// there, so the request lives until the worker's result is delivered. entry is kept as a pointer
// into the asset table, which must outlive the task.
void serve_off_thread(WebKitURISchemeRequest* request, Settings settings, const assets::AssetEntry& entry) {
  GTask* task = g_task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer data) {
                             auto request = adopt(static_cast<WebKitURISchemeRequest*>(data));
                             auto* job = static_cast<DecompressJob*>(g_task_get_task_data(G_TASK(result)));
                             finish(request.get(), std::move(job->response));
                           },
                           g_object_ref(request));
  g_task_set_task_data(task, new DecompressJob{std::move(settings), &entry, {}},
                       [](gpointer p) { delete static_cast<DecompressJob*>(p); });
  // The worker only fills job->response. finish runs later in the completion callback, which GTask
  // invokes in the thread-default main context that was current when g_task_new ran.
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<DecompressJob*>(data);
    job->response = assets::answer_asset(*job->settings->assets, *job->entry, job->settings->policy);
    g_task_return_boolean(t, TRUE);
  });
  // A running task holds its own reference, so dropping this one does not end it.
  g_object_unref(task);
}

// --- the command bridge

// Finishes a bridge request exactly once, on the main loop. A responder that
// is dropped unanswered still ends the page's request, with an error.
struct PendingCall {
  GObjectPtr<WebKitURISchemeRequest> request;
  bool answered = false;

  // The first answer wins; any later one, including the destructor's fallback, is ignored.
  void answer(IpcResponse r) {
    if (answered) return;
    answered = true;
    // The response's content_type always goes first, and any Content-Type in r.headers is dropped
    // (compared without regard to case), so the reply carries exactly one.
    assets::Headers headers{{"Content-Type", r.content_type}};
    for (auto& [name, value] : r.headers) {
      if (g_ascii_strcasecmp(name.c_str(), "content-type") != 0) headers.emplace_back(name, value);
    }
    // The reference leaves request here, so request is empty afterwards and the destructor sends
    // nothing more. The shared_ptr lets the posted closure be copied into a std::function.
    auto req = std::shared_ptr<WebKitURISchemeRequest>(request.release(), GObjectUnref{});
    auto run = [req, status = r.status, headers = std::move(headers), body = std::move(r.body)]() mutable {
      finish(req.get(), status, headers, std::move(body));
    };
    // When this thread owns the default main context, the request is finished at once; from any
    // other thread the finish is posted to run on the main loop.
    if (g_main_context_is_owner(g_main_context_default())) {
      run();
    } else {
      post_to_main_loop(std::move(run));
    }
  }

  // A PendingCall that was never given a request, as when one is default-constructed, sends
  // nothing here.
  ~PendingCall() {
    if (!answered && request) {
      answer(IpcResponse{500, "application/json", R"({"error":"the command gave no answer"})", {}});
    }
  }
};

// A missing header map or a missing header both give an empty string.
std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* v = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return v ? v : "";
}

struct BodyRead {
  Settings settings;
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> stream;
  IpcRequest call;
};

// Bodies are read a piece at a time and never past the bound, so a body the
// bridge would refuse never fills the shell's memory.
constexpr gsize kBodyChunkBytes = 1 << 20;

// Every copy of the responder shares the PendingCall, so the request stays open as long as the
// handler keeps any copy; when the last copy goes unanswered, the destructor replies. If the
// handler throws, a 500 is sent now, and a later call through a kept responder is ignored.
void deliver(std::unique_ptr<BodyRead> read) {
  auto pending = std::make_shared<PendingCall>();
  pending->request = std::move(read->request);
  IpcResponder responder = [pending](IpcResponse r) { pending->answer(std::move(r)); };
  try {
    read->settings->ipc_handler(std::move(read->call), std::move(responder));
  } catch (const std::exception& e) {
    g_warning("command bridge failed: %s", e.what());
    pending->answer(IpcResponse{500, "application/json", R"({"error":"the command failed"})", {}});
  } catch (...) {
    pending->answer(IpcResponse{500, "application/json", R"({"error":"the command failed"})", {}});
  }
}

void finish_too_large(WebKitURISchemeRequest* request) {
  finish(request, assets::answer_error(413, "The command body is larger than the bridge takes"));
}

void read_body_chunk(std::unique_ptr<BodyRead> read);

// The BodyRead released in read_body_chunk is owned again here, so every return path frees it,
// together with its stream and request references.
void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  try {
    GError* raw = nullptr;
    GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw));
    GErrorPtr error(raw);
    if (error || !bytes) {
      finish(read->request.get(), assets::answer_error(400, "The request body could not be read"));
      return;
    }
    gsize size = 0;
    const auto* piece = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // A read of zero bytes is the end of the stream: the stream is released and the collected body
    // is delivered.
    if (size == 0) {
      read->stream.reset();
      deliver(std::move(read));
      return;
    }
    // The subtraction cannot underflow because the body never grows past the limit. For example,
    // with a limit of 1,048,576 and 1,000,000 bytes already read, a 60,000-byte piece is refused
    // because only 48,576 bytes remain.
    if (size > read->settings->ipc_body_limit - read->call.body.size()) {
      finish_too_large(read->request.get());
      return;
    }
    read->call.body.append(piece, size);
    // Each piece schedules the next read, so at most one read is pending for each request.
    read_body_chunk(std::move(read));
  } catch (const std::exception& e) {
    g_warning("command body failed: %s", e.what());
    finish(read->request.get(), assets::answer_error(500, "The request body could not be read"));
  }
}

void read_body_chunk(std::unique_ptr<BodyRead> read) {
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, kBodyChunkBytes, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  read.release());
}

void serve_ipc(WebKitURISchemeRequest* request, const Settings& settings, std::string command) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A missing method, or any method other than POST, gets 405 before anything else is checked.
  if (!method || std::string_view(method) != "POST") {
    finish(request, assets::answer_error(405, "The command bridge takes POST requests only"));
    return;
  }
  if (!settings->ipc_handler) {
    finish(request, assets::answer_error(404, "Not found"));
    return;
  }
  auto read = std::make_unique<BodyRead>();
  read->settings = settings;
  read->request = retain(request);
  read->call.command = std::move(command);
  read->call.webview = settings->label;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  read->call.key = header(headers, kIpcKeyHeader);
  // WebKit leaves Origin out of same-origin requests on this scheme and sends
  // it ("null" from a sandboxed frame) whenever the caller's origin differs,
  // so an absent Origin means the app origin itself.
  read->call.origin = header(headers, "Origin");
  if (!headers || !soup_message_headers_get_one(headers, "Origin")) read->call.origin = config::kAppOrigin;
  read->call.content_type = header(headers, "Content-Type");
  if (headers) {
    // Header names are lower-cased into the map; when a name repeats, the value seen last replaces
    // the earlier ones.
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          std::string lower(name);
          std::transform(lower.begin(), lower.end(), lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          static_cast<IpcRequest*>(data)->headers[lower] = value;
        },
        &read->call);
  }

  // Refused from the head alone: a body nobody will run is never read.
  if (settings->ipc_gate) {
    // A refusal is sent through a local PendingCall, so the same Content-Type merging and
    // main-loop rule apply, and the body stream is never opened.
    if (auto refused = settings->ipc_gate(read->call)) {
      PendingCall pending;
      pending.request = std::move(read->request);
      pending.answer(std::move(*refused));
      return;
    }
  }
  // A declared Content-Length above the limit is refused without reading. When no length is given,
  // soup reports 0, and the per-piece bound in on_body_chunk does the checking.
  if (headers && soup_message_headers_get_content_length(headers) > static_cast<goffset>(settings->ipc_body_limit)) {
    finish_too_large(request);
    return;
  }

  read->stream = adopt(request_body(request));
  // A request with no body stream is delivered with an empty body.
  if (!read->stream) {
    deliver(std::move(read));
    return;
  }
  read_body_chunk(std::move(read));
}

// --- the entry point

void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  try {
    const Settings& settings = *static_cast<Settings*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Only the app host is served; a URI with any other host, or no URI at all, gets 404.
    if (!uri || config::origin_of(uri).host != config::kAppHost) {
      finish(request, assets::answer_error(404, "Not found"));
      return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A missing path is routed as "/".
    auto route = assets::route_request(*settings->assets, path ? path : "/");
    switch (route.kind) {
      case assets::RouteKind::ipc:
        serve_ipc(request, settings, std::move(route.command));
        return;
      case assets::RouteKind::asset:
        // For example, an entry of exactly 524,288 raw bytes goes to the worker, and one byte
        // smaller is answered inline.
        if (route.entry->raw_size >= kOffThreadBytes) {
          serve_off_thread(request, settings, *route.entry);
        } else {
          finish(request, assets::answer_asset(*settings->assets, *route.entry, settings->policy));
        }
        return;
      case assets::RouteKind::not_found:
        break;
    }
    finish(request, assets::answer_error(404, "Not found"));
  } catch (const std::exception& e) {
    g_warning("asset request failed: %s", e.what());
    finish(request, assets::answer_error(500, "The shell could not answer this request"));
  } catch (...) {
    finish(request, assets::answer_error(500, "The shell could not answer this request"));
  }
}

}  // namespace

// The Settings pointer is boxed on the heap as the scheme's user data and deleted by the destroy
// notify when the context drops the handler, so every request on this context can reach it.
void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const SchemeSettings> settings) {
  const std::string scheme(config::kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, new Settings(std::move(settings)),
                                         [](gpointer p) { delete static_cast<Settings*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quirelle::gtk
