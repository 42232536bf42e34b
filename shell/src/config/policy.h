#pragma once
// The content-security policy compiled in from scripts/policy.mjs, the single
// source the hosted server uses too.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quirelle::config {

/// The policy text, exactly as attached to every HTML answer.
std::string_view content_security_policy();

/// The outside origins the page may connect to, in policy order; also the HTTP scope.
std::span<const std::string_view> connect_origins();

/// The product's hosted web origin of this build (the first connect origin).
std::string_view hosted_origin();

/// The sources of one directive of a policy, without the directive name; empty when absent.
std::vector<std::string> directive_sources(std::string_view policy, std::string_view directive);

/// The outside origins frames may show (frame-src without 'self').
std::vector<std::string> frame_origins();

}  // namespace quirelle::config
