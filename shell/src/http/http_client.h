#pragma once
// The native HTTP client: one worker thread drives a libcurl multi handle with
// a shared cookie jar, DNS cache, TLS session cache and connection cache.
// Calls come from the main loop; every answer is handed back through `post`,
// so the client itself knows nothing of GTK.
//
// Usage is:
//   auto id = client.start(request);        // refused at once when out of scope
//   client.send(id, on_head);               // status, final URL, headers
//   client.read_body(id, on_chunk);         // repeat until the end flag is 1 (reads may overlap)
//   client.cancel(id) / client.cancel_body(id) at any time frees the transfer.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <curl/curl.h>

#include "common/result.h"
#include "http/http_types.h"

namespace quirelle::http {

/// Runs a closure on the main loop, later, from any thread.
using PostToMainLoop = std::function<void(std::function<void()>)>;
/// True when an address may be requested (checked before each connection).
using ScopeCheck = std::function<bool(std::string_view url)>;
/// Applied to every transfer before it starts; test builds use it to map the
/// public hosts to a loopback server. Runs on the worker thread.
using TransferSetup = std::function<void(CURL*)>;

using HeadCallback = std::function<void(Result<HttpHead>)>;
/// The answer to one body read: the bytes followed by one end-flag byte
/// (1: the body is over and carries nothing more; 0: more follows).
using ChunkCallback = std::function<void(Result<std::string>)>;

struct ClientStats {
  std::size_t transfers = 0;      ///< live entries in the transfer table
  std::size_t buffered = 0;       ///< body bytes held for the page, all transfers
  std::size_t paused = 0;         ///< transfers held back until the page reads
};
using StatsCallback = std::function<void(ClientStats)>;

struct ClientOptions {
  PostToMainLoop post;
  ScopeCheck in_scope;
  std::string user_agent = "Quirelle";
  /// Body bytes held per transfer before the server is paused.
  std::size_t buffer_limit = 2 * 1024 * 1024;
  /// Largest body piece handed to the page in one read.
  std::size_t chunk_limit = 1024 * 1024;
  TransferSetup setup_transfer;
};

class HttpClient {
 public:
  explicit HttpClient(ClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Queues a request. Refuses, without connecting, an address outside the
  /// scope ("url not allowed on the configured scope: <url>"), a malformed
  /// address, and header names or values that would break the request line.
  Result<TransferId> start(HttpRequest request);
  /// Answers once the final (post-redirect) response head is in, or the failure.
  void send(TransferId id, HeadCallback on_head);
  /// Answers with the next piece of the body; see ChunkCallback. Reads may be
  /// made before the last is answered: each waits its turn, oldest first, and
  /// once the body is over every open read hears the end (or the failure).
  void read_body(TransferId id, ChunkCallback on_chunk);
  /// Drops the transfer, whatever its state; pending callbacks get "Request cancelled".
  void cancel(TransferId id);
  /// Drops the rest of a body the page no longer wants.
  void cancel_body(TransferId id);
  /// The transfer table as the worker sees it after every call made before this one.
  void stats(StatsCallback on_stats);

  struct Transfer;
  struct Command;

 private:
  void enqueue(Command command);
  void run();

  ClientOptions options_;
  std::atomic<TransferId> next_id_{1};
  std::mutex mutex_;
  std::deque<Command> commands_;
  bool stopping_ = false;
  struct Engine;
  std::unique_ptr<Engine> engine_;
  std::thread worker_;
};

}  // namespace quirelle::http
