#include "foundation/url/web_url.h"

#include "foundation/url/authority.h"
#include "foundation/url/path_text.h"

namespace calvane {

BString WebURL::GetPath() const {
  EnsureParsed();
  return u"/" + m_path + BuildQuery();
}

BString WebURL::GetBody() const {
  EnsureParsed();
  BString body;
  if (m_user.length() > 0 || m_password.length() > 0) {
    body += m_user;
    body += u':';
    body += m_password;
    body += u'@';
  }
  body += m_host;
  if (m_port != 0) {
    BString port;
    port.format(u":%u", m_port);
    body += port;
  }
  if (m_path.length() > 0) {
    body += u'/';
    body += m_path;
  }
  return body;
}

void WebURL::SetType(std::int32_t type) {
  URL::SetType(type);
  if (type == Relative) m_host = BString();
  if (type == Empty) {
    m_port = 0;
    m_host = BString();
    m_user = BString();
    m_password = BString();
  }
}

void WebURL::Parse(const BString& text, std::int32_t mode) {
  URL::Parse(text, mode);
  // For empty text the base parse has already called this class's SetType(Empty), which clears the
  // parts.
  if (text.length() > 0) SplitAuthority();
}

void WebURL::SplitAuthority() {
  const std::u16string_view path = m_path.view();
  const std::size_t authorityLength = urltext::AuthorityLength(path);
  const urltext::AuthorityParts parts = urltext::SplitAuthority(path.substr(0, authorityLength));
  m_user = urltext::FromView(parts.user);
  m_password = urltext::FromView(parts.password.value_or(std::u16string_view()));
  m_host = urltext::FromView(parts.host);
  bool portNamed = false;
  if (parts.port) {
    if (const auto port = urltext::FromView(*parts.port).toUInt(); port.engaged) {
      m_port = port.value;
      portNamed = true;
    }
  }
  // https goes to its own default port, not http's.
  if (!portNamed && m_type == Https && m_port == kHttpPort) m_port = kHttpsPort;
  // Comes last because the views in `parts` point into m_path. The added 1 drops the separator,
  // which GetPath and GetBody put back.
  m_path = authorityLength < path.size() ? urltext::FromView(path.substr(authorityLength + 1)) : BString();
}

BString WebURL::GetHost() const {
  EnsureParsed();
  return m_host;
}

BString WebURL::GetUser() const {
  EnsureParsed();
  return m_user;
}

BString WebURL::GetPassword() const {
  EnsureParsed();
  return m_password;
}

std::uint32_t WebURL::GetPort() const {
  EnsureParsed();
  return m_port;
}

}  // namespace calvane
