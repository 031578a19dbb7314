/*
 * Turns a page description into a tree of live objects in two steps: loading keeps only the root
 * node, and Apply later starts the recursive read from it. A failed load leaves an invalid root,
 * which makes Apply do nothing.
 */
#include "app/config/application_configuration.h"

#include "app/config/xml_deserializer.h"
#include "foundation/xml/document_holder.h"

namespace Lumvik {
namespace {

calvane::XmlNode RootOf(std::shared_ptr<calvane::XmlDocumentHolder> document) {
  if (!document) return calvane::XmlNode();
  auto* root = calvane::RootElement(*document);
  return root ? calvane::XmlNode(std::move(document), root) : calvane::XmlNode();
}

}  // namespace

bool ApplicationConfiguration::Load(const calvane::URL& location) {
  std::shared_ptr<calvane::XmlDocumentHolder> document = calvane::LoadXmlDocument(location, &m_Problem);
  // Taken before the move below, which leaves document null; otherwise the problem text from a
  // failed read could not be told from a document without a root.
  const bool read = document != nullptr;
  m_Root = RootOf(std::move(document));
  if (read) m_Problem = m_Root.IsValid() ? std::string() : "has no element";
  return m_Root.IsValid();
}

bool ApplicationConfiguration::LoadUnits(std::u16string_view fileUnits) {
  m_Root = RootOf(calvane::ParseXmlDocument(fileUnits));
  return m_Root.IsValid();
}

void ApplicationConfiguration::Apply(IConfiguredObject& application, const ConfiguredObjectFactory& factory) const {
  if (!m_Root.IsValid()) return;
  XmlDeserializer reader(m_Root, factory);
  application.Deserialize(reader);
}

}  // namespace Lumvik
