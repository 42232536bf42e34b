#pragma once
// The user messages between the window and its page-process module
// (bridge_messages.cc), shared by both sides.
namespace quirelle::gtk {

/// Shell to page: (s function, t id, a{ss} fields, may data); calls the bridge.
inline constexpr const char* kBridgeCallMessage = "quirelle:bridge-call";
/// Page to shell, once per page: the module is there to take bridge calls.
inline constexpr const char* kBridgeReadyMessage = "quirelle:bridge-ready";
/// The folder beside the program that holds the module.
inline constexpr const char* kPageExtensionFolder = "web-extensions";

}  // namespace quirelle::gtk
