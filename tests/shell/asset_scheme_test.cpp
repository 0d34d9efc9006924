/*
 * Checks the shell's custom-scheme helpers with table-driven cases. It covers how a request URI
 * becomes a key into the embedded asset table or is refused, and how the local origin is formed
 * and recognised. It also covers which media type a key's extension yields and how a content
 * security policy gains the script and style hashes. Each helper is tested on its own, and every
 * case streams its input so a failing row names itself.
 */
#include "shell/asset_scheme.h"

#include <gtest/gtest.h>

#include <vector>

namespace quibrel::shell {
namespace {

// Only the path under the exact host localhost on the quibrel scheme becomes a key. Query and
// fragment are dropped and percent escapes decoded. An empty path, dot segments (raw or escaped),
// a doubled slash, an escaped slash, a backslash, an escaped NUL, a malformed escape, and any
// other host, port or scheme all yield no key.
TEST(AssetScheme, RequestsBecomeTableKeys) {
  struct Case {
    const char* uri;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"quibrel://localhost/index.html", "/index.html"},
      {"quibrel://localhost/app.js?v=1#top", "/app.js"},
      {"quibrel://localhost/sub/logo.png", "/sub/logo.png"},
      {"quibrel://localhost/my%20file.css", "/my file.css"},
      {"quibrel://localhost/", std::nullopt},
      {"quibrel://localhost", std::nullopt},
      {"quibrel://localhost/../etc/passwd", std::nullopt},
      {"quibrel://localhost/%2e%2e/etc/passwd", std::nullopt},
      {"quibrel://localhost/a/./b", std::nullopt},
      {"quibrel://localhost//etc/passwd", std::nullopt},
      {"quibrel://localhost/a%2Fb", std::nullopt},
      {"quibrel://localhost/a\\b", std::nullopt},
      {"quibrel://localhost/a%5cb", std::nullopt},
      {"quibrel://localhost/a%00b", std::nullopt},
      {"quibrel://localhost/a%zz", std::nullopt},
      {"quibrel://localhost/a%4", std::nullopt},
      {"quibrel://elsewhere/index.html", std::nullopt},
      {"quibrel://localhost.evil/index.html", std::nullopt},
      {"quibrel://localhost:8080/index.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_key_for_uri(c.uri), c.key) << c.uri;
}

TEST(AssetScheme, LocalOrigin) {
  // local_url only prefixes the origin, and is_local_uri rejects a host that merely starts with
  // localhost.
  EXPECT_EQ(local_url("index.html"), "quibrel://localhost/index.html");
  EXPECT_TRUE(is_local_uri("quibrel://localhost/index.html"));
  EXPECT_FALSE(is_local_uri("quibrel://localhostx/index.html"));
  EXPECT_FALSE(is_local_uri("http://localhost/index.html"));
  EXPECT_FALSE(is_local_uri("about:blank"));
}

// The extension is matched without regard to case, so /LOGO.PNG is still image/png; a name that is
// only an extension, such as /.html, or one with no extension falls back to the generic binary
// type.
TEST(AssetScheme, MediaTypes) {
  EXPECT_EQ(media_type_for_key("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(media_type_for_key("/tokens.css"), "text/css; charset=utf-8");
  EXPECT_EQ(media_type_for_key("/app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(media_type_for_key("/logo.png"), "image/png");
  EXPECT_EQ(media_type_for_key("/LOGO.PNG"), "image/png");
  EXPECT_EQ(media_type_for_key("/data.bin"), "application/octet-stream");
  EXPECT_EQ(media_type_for_key("/.html"), "application/octet-stream");
  EXPECT_EQ(media_type_for_key("/noext"), "application/octet-stream");
}

// A hash joins its own directive after the existing sources, and a repeated hash is added once. A
// missing script-src is appended with default-src's sources when there are any, so "img-src
// 'self'" gains a script-src holding only the hash. An existing 'none' is replaced by the hash
// rather than extended.
TEST(AssetScheme, PolicyCompletedWithHashes) {
  const std::string policy = "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'";
  const CspScriptHash script{CspScriptHash::Kind::script, "'sha256-abc='"};
  const CspScriptHash style{CspScriptHash::Kind::style, "'sha256-def='"};
  struct Case {
    std::string policy;
    std::vector<CspScriptHash> hashes;
    std::string expected;
  };
  const Case cases[] = {
      {policy, {script},
       "default-src 'self'; script-src 'self' 'sha256-abc='; style-src 'self'; img-src 'self'"},
      {policy, {script, style},
       "default-src 'self'; script-src 'self' 'sha256-abc='; style-src 'self' 'sha256-def='; img-src 'self'"},
      {policy, {}, policy},
      {policy, {script, script},
       "default-src 'self'; script-src 'self' 'sha256-abc='; style-src 'self'; img-src 'self'"},
      {"default-src 'self'", {script}, "default-src 'self'; script-src 'self' 'sha256-abc='"},
      {"img-src 'self'", {script}, "img-src 'self'; script-src 'sha256-abc='"},
      {"script-src 'none'", {script}, "script-src 'sha256-abc='"},
  };
  for (const auto& c : cases) EXPECT_EQ(complete_policy(c.policy, c.hashes), c.expected) << c.policy;
}

}  // namespace
}  // namespace quibrel::shell
