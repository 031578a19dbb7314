/*
 * Resolves exports on demand and remembers the successes, behind one shared instance per library.
 */
#include "operators/corval/outside_library.h"

namespace Lumvik::Operators::Corval {

library::FARPROC OutsideLibrary::Bind(std::u16string_view exportName) {
  const auto found = m_Slots.find(exportName);
  if (found != m_Slots.end()) return found->second;
  if (!m_Module) m_Module = library::LoadLibrary(m_Name);
  if (!m_Module) return nullptr;
  const library::FARPROC address = library::GetProcAddress(m_Module, exportName);
  // Only found addresses are stored, so a slot never holds null and a miss is looked up again.
  if (address) m_Slots.emplace(std::u16string(exportName), address);
  return address;
}

OutsideLibrary& CorvalDownloadsLibrary() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static OutsideLibrary& downloads = *new OutsideLibrary(u"CorvalDownloads.DLL");
  return downloads;
}

OutsideLibrary& CorvalPhotoLibrary() {
  static OutsideLibrary& photos = *new OutsideLibrary(u"nbCorvalPhotoAPI.DLL");
  return photos;
}

}  // namespace Lumvik::Operators::Corval
