// calvane::WebURL, a location the HTTP clients can send.
//
// A URL that also splits its authority into user, password, host and port
// and gives the request path ("/" + path + query). Made from text, the port
// is the scheme's default (80, or 443 for https) until the text names
// another; 0 means no port. Nothing is escaped or decoded.
//
// Plain value like URL: copies are independent; one thread at a time.
#pragma once

#include <cstdint>

#include "foundation/url/url.h"

namespace calvane {

class WebURL : public URL {
 public:
  static constexpr std::uint32_t kHttpPort = 80;
  static constexpr std::uint32_t kHttpsPort = 443;

  WebURL() = default;
  WebURL(const BString& text) : URL(text), m_port(kHttpPort) {}
  WebURL(const char16_t* text) : URL(text), m_port(kHttpPort) {}

  // The request path: "/" + path + query.
  BString GetPath() const override;
  // [user ":" password "@"] host [":" port] ["/" path]
  BString GetBody() const override;
  // Relative also clears the host; Empty also clears port, host, user and password.
  void SetType(std::int32_t type) override;
  // The URL parse, then the authority split.
  void Parse(const BString& text, std::int32_t mode) override;

  BString GetHost() const;
  BString GetUser() const;
  BString GetPassword() const;
  std::uint32_t GetPort() const;

 private:
  void SplitAuthority();

  mutable std::uint32_t m_port = 0;
  mutable BString m_host;
  mutable BString m_user;
  mutable BString m_password;
};

}  // namespace calvane
