# Writes the content-security policy and its connect origins, as produced by
# scripts/policy.mjs, into a C++ header. Run with cmake -P and
#   -DNODE=<node> -DPOLICY_SCRIPT=<scripts/policy.mjs> -DORIGIN_FILE=<file> -DOUT=<header>
# The hosted origin comes from ORIGIN_FILE so that changing the cache setting
# rewrites that file and with it this header.
file(READ "${ORIGIN_FILE}" origin)
string(STRIP "${origin}" origin)
set(ENV{QUIRELLE_HOSTED_ORIGIN} "${origin}")

execute_process(COMMAND "${NODE}" "${POLICY_SCRIPT}" OUTPUT_VARIABLE policy ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/policy.mjs failed: ${error}")
endif()
execute_process(COMMAND "${NODE}" "${POLICY_SCRIPT}" --origins OUTPUT_VARIABLE origins ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/policy.mjs --origins failed: ${error}")
endif()
if(policy MATCHES "\\)quirelle\"" OR origins MATCHES "\\)quirelle\"")
  message(FATAL_ERROR "the policy cannot be written as a raw string literal")
endif()

string(STRIP "${origins}" origins)
string(REPLACE "\n" ";" origin_list "${origins}")
list(LENGTH origin_list count)
set(items "")
foreach(o IN LISTS origin_list)
  string(APPEND items "    R\"quirelle(${o})quirelle\",\n")
endforeach()

set(text "#pragma once\n// Generated from scripts/policy.mjs; do not edit.\n#include <array>\n#include <string_view>\n\nnamespace quirelle::generated {\n\ninline constexpr std::string_view kContentSecurityPolicy =\n    R\"quirelle(${policy})quirelle\";\n\ninline constexpr std::array<std::string_view, ${count}> kConnectOrigins{\n${items}};\n\n}  // namespace quirelle::generated\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
