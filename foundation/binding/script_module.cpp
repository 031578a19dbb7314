#include "foundation/binding/script_module.h"

namespace Lumvik {

int OpenEmptyModule(lua_State* L) {
  lua_newtable(L);
  return 1;
}

}  // namespace Lumvik
