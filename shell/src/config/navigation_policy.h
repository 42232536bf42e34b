#pragma once
// Where the web view may go. The page lives at quirelle://localhost; the main
// frame never leaves it, and addresses the author clicks that lead outside go
// to the system browser instead.
#include <span>
#include <string>
#include <string_view>

namespace quirelle::config {

enum class NavigationVerdict { allow, refuse, open_external };

struct NavigationRequest {
  std::string_view url;
  bool new_window = false;      ///< target _blank, window.open
  bool user_initiated = false;  ///< a link click or another user gesture
  bool link_clicked = false;    ///< the activation of a link (implies user_initiated)
};

/// http:, https:, mailto: and tel: addresses, the ones the system browser may open.
bool is_external_address(std::string_view url);

/// Decides a navigation before it starts. The web view does not say whether it
/// is for the main frame, so outside addresses that a frame may show (the
/// policy's frame origins) are let through here and refused later by
/// decide_main_frame_response when they turn out to be the main frame.
NavigationVerdict decide_navigation(const NavigationRequest& request, std::span<const std::string> frame_origins);

/// Whether the main frame may show a document from `url`.
bool allow_main_frame_document(std::string_view url);

}  // namespace quirelle::config
