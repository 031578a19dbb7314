/*
 * Wraps a clip character in a new ComponentListItem, which takes its context from the host's item
 * container when there is one.
 */
#include "molvo/include/LibraryGenerator.h"

namespace molvo {

IListItem* MakeComponentListItem(const ClipCharacterReference& clip, IListHost* host) {
  auto* item = new ComponentListItem();
  item->SetComponentClipCharacter(clip.Get());
  if (host && host->GetItemContainer()) item->TakeContextOf(*host->GetItemContainer());
  return item;
}

}  // namespace molvo
