// The favourite-contacts carousel as page scripts see it: the people and
// settings object with its events, and the layout ellipse.
#include "foundation/binding/binding.h"
#include "foundation/binding/constant_table.h"
#include "operators/kinring/ellipse.h"
#include "operators/kinring/qor_kinring.h"
#include "platform/lua/guard.h"
#include "swig/kinring_manager/kinring_manager_module.h"

namespace Lumvik::Bindings {

namespace {

using Operator::Zeb::Kinring::Ellipse;
using Operator::Zeb::Kinring::QorKinring;
using Operator::Zeb::Kinring::RvxOperation;
using swigrt::Class;

// GetTickCount and ToInteger are static in the service. The unused object parameter lets scripts
// call them as methods of a QorKinring, and the result does not depend on that object.
std::int32_t TickCount(QorKinring&) { return QorKinring::GetTickCount(); }
// Number in and number out: the result stays a double.
double ToInteger(QorKinring&, double number) { return QorKinring::ToInteger(number); }

// The position is returned as a Fixed16 built from GetPosX's value, not as a bare integer, so that
// the return type selects the conversion to a script number. PosY does the same; binding the
// members directly would lose this. The angle is in whole degrees.
calvane::Fixed16 PosX(Ellipse& ellipse, std::int32_t degrees) { return {ellipse.GetPosX(degrees)}; }
calvane::Fixed16 PosY(Ellipse& ellipse, std::int32_t degrees) { return {ellipse.GetPosY(degrees)}; }

void DefineKinring() {
  // TickCount and ToInteger go through the wrappers above; the other methods and the events are
  // bound straight to the members.
  Class<QorKinring>("QorKinring", "Lumvik::Operator::Zeb::Kinring::QorKinring *")
      .Constructor(swigrt::Construct<QorKinring>)
      .Method<&QorKinring::GetContactName>("GetContactName")
      .Method<&QorKinring::GetContactPhone>("GetContactPhone")
      .Method<&QorKinring::GetContactImagePath>("GetContactImagePath")
      .Method<&QorKinring::GetMissedCallCount>("GetMissedCallCount")
      .Method<&QorKinring::GetUnReadMessagesCount>("GetUnReadMessagesCount")
      .Method<&QorKinring::GetBirthdayDaysCount>("GetBirthdayDaysCount")
      .Method<&QorKinring::GetAnniversaryDayCount>("GetAnniversaryDayCount")
      .Method<&QorKinring::GetNotifications>("GetNotifications")
      .Method<&QorKinring::GetMinimizedEnabled>("GetMinimizedEnabled")
      .Method<&QorKinring::GetMinimizedTimerCount>("GetMinimizedTimerCount")
      .Method<&QorKinring::GetMicroIconDuration>("GetMicroIconDuration")
      .Method<&QorKinring::GetCarouselThreshold>("GetCarouselThreshold")
      .Method<&QorKinring::SetRvxGizmoActive>("SetRvxGizmoActive")
      .Method<&QorKinring::IsLumvikEnabled>("IsLumvikEnabled")
      .Method<&QorKinring::GetWheelFilterCount>("GetWheelFilterCount")
      .Method<TickCount>("GetTickCount")
      .Method<ToInteger>("ToInteger")
      .Method<&QorKinring::NotifyRvxService>("NotifyRvxService")
      .Event<&QorKinring::OnRvxUpdate>("OnRvxUpdate")
      .Event<&QorKinring::OnSendKeyUpdate>("OnSendKeyUpdate")
      .Event<&QorKinring::OnGizmoStatusUpdate>("OnGizmoStatusUpdate")
      .Event<&QorKinring::OnTimeDateFmtUpdate>("OnTimeDateFmtUpdate")
      .Event<&QorKinring::OnMinimizeModeUpdate>("OnMinimizeModeUpdate");
  // The constructor needs both radii as integers. The centre is not among its arguments and is set
  // separately through `SetCenter`.
  Class<Ellipse>("Ellipse", "Lumvik::Operator::Zeb::Kinring::Ellipse *")
      .Constructor(swigrt::Construct<Ellipse, std::int32_t, std::int32_t>)
      .Method<&Ellipse::SetCenter>("SetCenter")
      .Method<PosX>("GetPosX")
      .Method<PosY>("GetPosY");
}

// Scripts see the family and entry names joined, so the first row is Rvx_MOP_ADD. The script names
// differ from the enumerators in places: ACTLOG stands for ActivityLog. Pages rely on the
// left-hand names, so an enumerator can be renamed freely but a script name cannot.
swigrt::ConstantTable Constants() {
  return {
      {"Rvx_MOP",
       {{"ADD", RvxOperation::Add},
        {"OPEN", RvxOperation::Open},
        {"CALL", RvxOperation::Call},
        {"SMS", RvxOperation::Sms},
        {"MMS", RvxOperation::Mms},
        {"EMAIL", RvxOperation::Email},
        {"ACTLOG", RvxOperation::ActivityLog},
        {"EDIT", RvxOperation::Edit},
        {"REPLACE", RvxOperation::Replace},
        {"FAVORITE", RvxOperation::Favorite},
        {"SETTINGS", RvxOperation::Settings}}},
  };
}

const swigrt::ModuleDefinition& KinringManagerModule() {
  static const swigrt::ModuleDefinition module = [] {
    DefineKinring();
    // The name must match the one in kKinringManagerModule, including its capital K. The constants
    // have no class of their own in the type list; they are plain numbers. The last field chooses
    // explicitly how assignments to read-only properties are handled, which the other modules
    // leave at its default.
    return swigrt::ModuleDefinition{"Kinring_manager_svc",
                                    {swigrt::TypeOf<QorKinring>(), swigrt::TypeOf<Ellipse>()},
                                    {},
                                    swigrt::ConstantsOf(Constants()),
                                    swigrt::ReadOnlyAssignment::RunsTheSetter};
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, KinringManagerModule()); }

}  // namespace

int OpenKinringManager(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
