/*
 * Runs the page's HTTP requests on one worker thread through a libcurl multi handle. Public calls
 * check the request on the caller's thread, queue a Command under a mutex and wake the multi
 * handle; the worker drains the queue into Engine::apply, drives libcurl and handles finished
 * transfers. Each Transfer holds its current hop, parsed head, buffered body and waiting
 * callbacks, and redirects are followed here so each hop meets the scope check. Answers go out
 * through options.post, and deliver empties a callback when it is sent, so a second deliver on it
 * does nothing.
 */
#include "http/http_client.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <optional>
#include <strings.h>

#include "http/curl_handles.h"
#include "http/redirect.h"
#include "http/url_parts.h"
#include "ipc/url_scope.h"

namespace quirelle::http {

// One message from a caller thread to the worker; only the fields its kind uses are filled in.
struct HttpClient::Command {
  enum class Kind { start, send, read, cancel, cancel_body, stats };
  Kind kind = Kind::start;
  TransferId id = 0;
  HttpRequest request;
  HeadCallback on_head;
  ChunkCallback on_chunk;
  StatsCallback on_stats;
};

// State of one request across all its redirect hops, owned by Engine::table and reached from
// libcurl callbacks through the raw pointer set as private, header and write data.
struct HttpClient::Transfer {
  Engine* engine = nullptr;
  TransferId id = 0;
  HttpRequest request;  // the current hop
  // Redirects followed so far, checked against kMaxRedirects in next_hop.
  int hops = 0;
  EasyPtr easy;
  SlistPtr header_list;
  bool attached = false;  // in the multi handle
  // libcurl writes its detailed message here; finished prefers it over the generic text for the
  // code.
  char error_text[CURL_ERROR_SIZE] = {};

  // The response being read; reset by every status line.
  int status = 0;
  std::string status_text;
  HeaderList headers;
  std::string location;
  bool head_ready = false;
  bool following = false;  // a redirect: its body is dropped, the next hop follows

  std::string body;
  // Bytes of body already handed to readers; buffered() is what remains after it.
  std::size_t body_offset = 0;
  // Set when write_callback asked libcurl to pause; feed_reader clears it when it resumes.
  bool paused = false;
  bool complete = false;
  // Kept so that a send or read arriving later still hears the failure.
  std::optional<Error> failure;

  HeadCallback on_head;
  std::deque<ChunkCallback> readers;  // reads waiting for a piece, oldest first

  std::size_t buffered() const { return body.size() - body_offset; }
};

namespace {

const char* const kCancelled = "Request cancelled";

// The size check comes first because strncasecmp compares only a.size() bytes.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Empty strings are refused; otherwise letters, digits and the listed punctuation only.
bool is_token(std::string_view s) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || kExtra.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// libcurl writes these itself from the transfer's real shape; a page-supplied
// copy would contradict it (or, for Host, point the request at another site).
bool is_managed_header(std::string_view name) {
  for (const char* n : {"host", "content-length", "transfer-encoding", "connection", "keep-alive",
                        "upgrade", "te", "trailer", "expect", "proxy-connection"}) {
    if (iequals(name, n)) return true;
  }
  return false;
}

// Checks and normalises a request on the caller's thread, so bad input fails start() at once. An
// empty method means GET, and only the six listed methods are upper-cased; any other valid token,
// such as "patch", passes as given.
Result<HttpRequest> checked_request(HttpRequest request, const ScopeCheck& in_scope) {
  std::string method = request.method.empty() ? "GET" : request.method;
  if (!is_token(method)) return make_error(ErrorCode::invalid_argument, "invalid method: " + method);
  std::string upper = method;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const char* m : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"}) {
    if (upper == m) method = upper;
  }
  // Compared on the upper-cased form, so "connect" is refused as well.
  for (const char* m : {"CONNECT", "TRACE", "TRACK"}) {
    if (upper == m) return make_error(ErrorCode::invalid_argument, "method not allowed: " + method);
  }
  request.method = method;

  auto parts = parse_http_url(request.url);
  if (!parts) return parts.error();
  // An empty scope check refuses every address.
  if (!in_scope || !in_scope(request.url)) {
    return make_error(ErrorCode::forbidden, http_scope_refusal(request.url));
  }

  HeaderList headers;
  for (auto& [name, value] : request.headers) {
    if (!is_token(name)) return make_error(ErrorCode::invalid_argument, "invalid header name: " + name);
    // The three-character view includes NUL, so CR, LF and NUL all refuse the value.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return make_error(ErrorCode::invalid_argument, "invalid value for header " + name);
    }
    // Managed headers are dropped without an error, and the rest of the list is still checked.
    if (is_managed_header(name)) continue;
    headers.emplace_back(name, std::string(trim(value)));
  }
  request.headers = std::move(headers);
  return request;
}

bool has_header(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

}  // namespace

// Everything below runs on the worker thread only.
struct HttpClient::Engine {
  // Refers to HttpClient::options_, which the client keeps until after it has reset engine_.
  const ClientOptions& options;
  SharePtr share;
  MultiPtr multi;
  // Transfers sit behind unique_ptr, so the address handed to libcurl stays fixed while the map
  // changes.
  std::map<TransferId, std::unique_ptr<Transfer>> table;

  // Every easy handle uses this share, so cookies, DNS results, TLS sessions and connections are
  // pooled across transfers.
  explicit Engine(const ClientOptions& opts) : options(opts), share(curl_share_init()), multi(curl_multi_init()) {
    // One thread uses these, so the share needs no lock callbacks.
    for (auto data : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION,
                      CURL_LOCK_DATA_CONNECT}) {
      curl_share_setopt(share.get(), CURLSHOPT_SHARE, data);
    }
    curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  }

  ~Engine() {
    for (auto& [id, t] : table) detach(*t);
    table.clear();  // easies go before the multi and the share they use
  }

  // The callback is moved into the posted task and then set to nullptr, so after a move its state
  // is certainly empty and it cannot be answered twice.
  template <typename Callback, typename Value>
  void deliver(Callback& cb, Value value) {
    if (!cb) return;
    options.post([cb = std::move(cb), value = std::move(value)]() mutable { cb(std::move(value)); });
    cb = nullptr;
  }

  void detach(Transfer& t) {
    if (t.attached) curl_multi_remove_handle(multi.get(), t.easy.get());
    t.attached = false;
  }

  void erase(TransferId id) {
    auto it = table.find(id);
    if (it == table.end()) return;
    detach(*it->second);
    table.erase(it);
  }

  Transfer* find(TransferId id) {
    auto it = table.find(id);
    return it == table.end() ? nullptr : it->second.get();
  }

  // --- libcurl callbacks: short, noexcept, no exception crosses them ---

  static size_t header_callback(char* data, size_t size, size_t count, void* user) noexcept {
    // Returning 0 instead of len makes libcurl end the transfer with an error.
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    try {
      t->engine->header_line(*t, std::string_view(data, len));
    } catch (...) {
      return 0;  // fails the transfer rather than unwinding through libcurl
    }
    return len;
  }

  static size_t write_callback(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    // A redirect's body is thrown away but reported as consumed, so the hop completes normally.
    if (t->following) return len;
    Engine& e = *t->engine;
    // Back-pressure: hold the server off until the page has read some.
    if (t->buffered() >= e.options.buffer_limit) {
      // libcurl keeps the data it offered and offers it again once unpaused, so no bytes are lost.
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    try {
      // Once half or more of the string has been read, the read prefix is dropped: body 1000 bytes
      // with offset 600 becomes 400 bytes at offset 0. Compacting only then avoids moving the
      // bytes on every write.
      if (t->body_offset > 0 && t->body_offset >= t->body.size() / 2) {
        t->body.erase(0, t->body_offset);
        t->body_offset = 0;
      }
      t->body.append(data, len);
      // Waiting reads are answered as soon as data arrives.
      e.feed_reader(*t);
    } catch (...) {
      return 0;
    }
    return len;
  }

  void header_line(Transfer& t, std::string_view line) {
    // Lines after the final head are trailers and are ignored.
    if (t.head_ready) return;  // trailers
    line = trim(line);
    // Each status line, including those of informational and redirect answers, starts the response
    // over.
    if (line.starts_with("HTTP/")) {
      t.headers.clear();
      t.location.clear();
      t.status_text.clear();
      t.status = 0;
      auto sp = line.find(' ');
      if (sp != std::string_view::npos) {
        auto rest = line.substr(sp + 1);
        auto sp2 = rest.find(' ');
        auto code = rest.substr(0, sp2);
        // "HTTP/1.1 404 Not Found" gives status 404 and text "Not Found"; digits stop at the first
        // non-digit.
        for (char c : code) {
          if (c < '0' || c > '9') break;
          t.status = t.status * 10 + (c - '0');
        }
        if (sp2 != std::string_view::npos) t.status_text = std::string(trim(rest.substr(sp2 + 1)));
      }
      return;
    }
    if (line.empty()) {
      // 101 counts as a final head; other 1xx heads are discarded and the next status line resets
      // the state.
      if (t.status >= 100 && t.status < 200 && t.status != 101) return;  // informational; the real head follows
      // The head of a redirect with a Location is never delivered; finished starts the next hop
      // instead.
      if (is_redirect_status(t.status) && !t.location.empty()) {
        t.following = true;
        return;
      }
      t.head_ready = true;
      feed_head(t);
      return;
    }
    // A folded line is joined to the previous header's value with one space.
    if ((line.front() == ' ' || line.front() == '\t') && !t.headers.empty()) {
      t.headers.back().second += " " + std::string(trim(line));  // folded continuation line
      return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string name(trim(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    // If Location appears more than once, the last one wins.
    if (iequals(name, "location")) t.location = value;
    t.headers.emplace_back(std::move(name), std::move(value));
  }

  // --- answering the page ---

  void feed_head(Transfer& t) {
    if (!t.on_head) return;
    // The URL reported is the current hop's, that is, the final address after redirects.
    deliver(t.on_head, Result<HttpHead>(HttpHead{t.status, t.status_text, t.request.url, t.headers}));
  }

  void answer_reader(Transfer& t, Result<std::string> value) {
    // Callers make sure readers is not empty.
    ChunkCallback reader = std::move(t.readers.front());
    t.readers.pop_front();
    deliver(reader, std::move(value));
  }

  /// Answers waiting reads, oldest first, while there is anything to say; the
  /// page may keep several open so the next piece is on its way while it reads
  /// this one. Returns true when the transfer is finished with and may be erased.
  bool feed_reader(Transfer& t) {
    while (!t.readers.empty() && t.buffered() > 0) {
      // Pieces are capped at chunk_limit: with 10000 bytes buffered and a limit of 4096, three
      // readers get 4096, 4096 and 1808 bytes.
      const std::size_t n = std::min(t.buffered(), options.chunk_limit);
      std::string chunk;
      chunk.reserve(n + 1);
      chunk.append(t.body, t.body_offset, n);
      // A data piece ends in '\0', and the end of the body is the one-byte string '\1', so the
      // receiver can tell data from the end.
      chunk.push_back('\0');
      t.body_offset += n;
      // A fully drained buffer is reset, so the string does not grow across the response.
      if (t.body_offset == t.body.size()) {
        t.body.clear();
        t.body_offset = 0;
      }
      answer_reader(t, Result<std::string>(std::move(chunk)));
    }
    // This is reached only once the buffer is empty or no reader is left, so the end or failure
    // always follows all data.
    if (!t.readers.empty() && (t.failure || t.complete)) {
      // Every read still open hears the end (or the failure): the page may
      // have asked ahead of it.
      while (!t.readers.empty()) {
        answer_reader(t, t.failure ? Result<std::string>(*t.failure) : Result<std::string>(std::string(1, '\1')));
      }
      return true;
    }
    // Resumes only when the transfer is still in the multi handle and the buffer has fallen below
    // the limit.
    if (t.paused && t.attached && t.buffered() < options.buffer_limit) {
      t.paused = false;
      // May call write_callback at once with the held-back data.
      curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
    }
    return false;
  }

  // Before the head, the failure is answered and the transfer erased only if someone is listening;
  // otherwise it is kept for a later send. After the head, readers get the buffered data first. In
  // either case t may be destroyed here, so callers must not touch it afterwards.
  void fail(Transfer& t, Error error) {
    t.failure = std::move(error);
    if (!t.head_ready) {
      if (t.on_head || !t.readers.empty()) {
        deliver(t.on_head, Result<HttpHead>(*t.failure));
        while (!t.readers.empty()) answer_reader(t, Result<std::string>(*t.failure));
        erase(t.id);
      }
      return;
    }
    if (feed_reader(t)) erase(t.id);
  }

  // --- transfers ---

  Result<void> attach(Transfer& t) {
    // Each hop gets a fresh easy handle, and the reset releases the previous hop's handle.
    t.easy.reset(curl_easy_init());
    t.header_list.reset();
    t.status = 0;
    t.headers.clear();
    t.location.clear();
    t.following = false;
    CURL* e = t.easy.get();
    if (!e) return make_error(ErrorCode::internal, "could not start a request");
    const HttpRequest& r = t.request;

    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // Lets collect_finished find the Transfer from the finished easy handle.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // we follow, so each hop meets the scope
    curl_easy_setopt(e, CURLOPT_SHARE, share.get());
    // An empty file name turns on the in-memory cookie engine, whose cookies the share spreads
    // across transfers.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, in memory
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    // An empty string asks for every encoding libcurl supports and decodes the answer.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());
    // Needed because libcurl runs on a thread other than the main one.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
    // The buffer lives inside the Transfer, so it outlasts the easy handle that writes to it.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_text);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Engine::header_callback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Engine::write_callback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);

    const bool sends_body = !r.body.empty() || r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
    // A GET with a body takes the last branch and is sent as a custom method with POST fields.
    if (r.method == "GET" && r.body.empty()) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      if (sends_body) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        // libcurl does not copy POSTFIELDS; r.body lives in t.request, which next_hop replaces
        // only after this handle is detached.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
      }
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    curl_slist* list = nullptr;
    auto add = [&](const std::string& line) {
      // A failed append keeps the list built so far.
      if (curl_slist* next = curl_slist_append(list, line.c_str())) list = next;
    };
    // "Name;" is libcurl's form for sending a header with an empty value.
    for (const auto& [name, value] : r.headers) add(value.empty() ? name + ";" : name + ": " + value);
    // An empty Expect header stops libcurl from waiting for a 100 Continue before sending the
    // body.
    add("Expect:");
    // A byte body has no type of its own; libcurl would call it a form.
    if (sends_body && !has_header(r.headers, "content-type")) add("Content-Type:");
    // The list must outlive the easy handle's use of it, so the Transfer owns it.
    t.header_list.reset(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    // The hook runs last, so its options override the ones set above.
    if (options.setup_transfer) options.setup_transfer(e);
    // When adding fails, the Transfer stays unattached and the caller fails it.
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
      return make_error(ErrorCode::internal, "could not start a request");
    }
    t.attached = true;
    return {};
  }

  void apply(Command& c) {
    using Kind = Command::Kind;
    switch (c.kind) {
      case Kind::start: {
        // The Transfer enters the table before attach, so fail and erase can find it by id.
        auto t = std::make_unique<Transfer>();
        t->engine = this;
        t->id = c.id;
        t->request = std::move(c.request);
        Transfer& ref = *t;
        table.emplace(c.id, std::move(t));
        // fail may erase ref, and nothing touches it after this point.
        if (auto r = attach(ref); !r) fail(ref, r.error());
        return;
      }
      case Kind::send: {
        Transfer* t = find(c.id);
        // The id may be unknown because the transfer has already been answered and erased.
        if (!t) return deliver(c.on_head, Result<HttpHead>(make_error(ErrorCode::not_found, "unknown request")));
        t->on_head = std::move(c.on_head);
        // A head that has already arrived is sent now; a failure stored while nobody was listening
        // is replayed, and the transfer is then erased.
        if (t->head_ready) return feed_head(*t);
        if (t->failure) return fail(*t, *t->failure);
        return;
      }
      case Kind::read: {
        Transfer* t = find(c.id);
        if (!t) {
          return deliver(c.on_chunk, Result<std::string>(make_error(ErrorCode::not_found, "unknown response body")));
        }
        t->readers.push_back(std::move(c.on_chunk));
        // Before the head, reads only wait; write_callback or finished feeds them later.
        if (t->head_ready && feed_reader(*t)) erase(t->id);
        return;
      }
      case Kind::cancel:
      // Both kinds answer every waiting callback with cancelled and remove the handle from the
      // multi handle.
      case Kind::cancel_body: {
        Transfer* t = find(c.id);
        if (!t) return;
        deliver(t->on_head, Result<HttpHead>(make_error(ErrorCode::cancelled, kCancelled)));
        while (!t->readers.empty()) answer_reader(*t, Result<std::string>(make_error(ErrorCode::cancelled, kCancelled)));
        erase(c.id);
        return;
      }
      case Kind::stats: {
        // Counts the transfers still in the table, their unread bytes and how many are paused.
        ClientStats s;
        s.transfers = table.size();
        for (const auto& [id, t] : table) {
          s.buffered += t->buffered();
          s.paused += t->paused ? 1 : 0;
        }
        return deliver(c.on_stats, s);
      }
    }
  }

  void finished(Transfer& t, CURLcode code) {
    detach(t);
    // A finished redirect hop is not reported; the next hop starts on the same Transfer.
    if (code == CURLE_OK && t.following) return next_hop(t);
    if (code != CURLE_OK) {
      std::string detail = t.error_text[0] ? t.error_text : curl_easy_strerror(code);
      return fail(t, make_error(ErrorCode::io, "request to " + t.request.url + " failed: " + detail));
    }
    t.complete = true;
    if (!t.head_ready) {  // e.g. a redirect status without a Location: answer it as it is
      t.head_ready = true;
      feed_head(t);
    }
    if (feed_reader(t)) erase(t.id);
  }

  void next_hop(Transfer& t) {
    // With kMaxRedirects at N, N redirects are followed and the next one fails.
    if (++t.hops > kMaxRedirects) {
      return fail(t, make_error(ErrorCode::io, "too many redirects from " + t.request.url));
    }
    auto next = redirected_request(t.request, t.status, t.location);
    if (!next) return fail(t, next.error());
    // Each redirect target is checked against the scope, because libcurl's own following is off.
    if (!options.in_scope(next.value().url)) {
      return fail(t, make_error(ErrorCode::forbidden, http_scope_refusal(next.value().url)));
    }
    t.request = std::move(next).value();
    // The same Transfer is reused, so its id and waiting callbacks carry over.
    if (auto r = attach(t); !r) fail(t, r.error());
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      // Returns the Transfer pointer stored with CURLOPT_PRIVATE in attach.
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      const CURLcode code = msg->data.result;
      if (t) finished(*t, code);  // msg is invalid from here on
    }
  }
};

HttpClient::HttpClient(ClientOptions options) : options_(std::move(options)) {
  // A function-local static runs curl_global_init once per process, even if several clients are
  // built.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)global;
  engine_ = std::make_unique<Engine>(options_);
  // The worker starts only once engine_ exists, since run uses it straight away.
  worker_ = std::thread([this] { run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex, and the wakeup below ends the worker's poll early.
    stopping_ = true;
  }
  curl_multi_wakeup(engine_->multi.get());
  // After the join no libcurl call is in progress, so the engine can be torn down on this thread.
  worker_.join();
  engine_.reset();  // pending callbacks are dropped: nobody is left to answer
}

Result<TransferId> HttpClient::start(HttpRequest request) {
  auto checked = checked_request(std::move(request), options_.in_scope);
  if (!checked) return checked.error();
  // The id is returned before the worker creates the transfer; commands are applied in queue
  // order, so a send or read queued later still finds it.
  const TransferId id = next_id_++;
  Command c;
  c.kind = Command::Kind::start;
  c.id = id;
  c.request = std::move(checked).value();
  enqueue(std::move(c));
  return id;
}

void HttpClient::send(TransferId id, HeadCallback on_head) {
  Command c;
  c.kind = Command::Kind::send;
  c.id = id;
  c.on_head = std::move(on_head);
  enqueue(std::move(c));
}

void HttpClient::read_body(TransferId id, ChunkCallback on_chunk) {
  Command c;
  c.kind = Command::Kind::read;
  c.id = id;
  c.on_chunk = std::move(on_chunk);
  enqueue(std::move(c));
}

void HttpClient::cancel(TransferId id) {
  Command c;
  c.kind = Command::Kind::cancel;
  c.id = id;
  enqueue(std::move(c));
}

void HttpClient::cancel_body(TransferId id) {
  Command c;
  c.kind = Command::Kind::cancel_body;
  c.id = id;
  enqueue(std::move(c));
}

void HttpClient::stats(StatsCallback on_stats) {
  Command c;
  c.kind = Command::Kind::stats;
  c.on_stats = std::move(on_stats);
  enqueue(std::move(c));
}

void HttpClient::enqueue(Command command) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  // The wakeup interrupts curl_multi_poll, so the command is picked up without waiting out the
  // 1000 ms timeout.
  curl_multi_wakeup(engine_->multi.get());
}

void HttpClient::run() {
  CURLM* multi = engine_->multi.get();
  for (;;) {
    // The queue is swapped out under the lock and applied outside it, so callers are never blocked
    // while commands run.
    std::deque<Command> batch;
    {
      std::lock_guard lock(mutex_);
      // Commands still queued when stopping is seen are never applied.
      if (stopping_) break;
      batch.swap(commands_);
    }
    for (auto& c : batch) engine_->apply(c);
    int running = 0;
    // The header and write callbacks run inside this call, on this thread.
    curl_multi_perform(multi, &running);
    engine_->collect_finished();
    // Waits up to 1000 ms for socket activity or a wakeup.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace quirelle::http
