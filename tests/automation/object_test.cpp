// The TolvekRavix object through its vtable and its dispatch half, with no
// box attached: the server's counts, the interface table, and how errors
// reach a C++ client as status codes and error information.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/automation/com_client.h"

namespace tolvek::testing {
namespace {

// Calls a TolvekRavix object the way two kinds of client do, directly through its vtable and
// late-bound through IDispatch, and compares the statuses and error details that come back. The
// controller stays closed throughout, so the members that need a port fail in a predictable way. A
// fixture makes apartment, DLL and object anew for each test, and a derived fixture adds name
// lookup and Invoke. Error information is per-thread state that a later call can replace, so it is
// read straight after the failing call.
constexpr HRESULT kNotOpenStatus = static_cast<HRESULT>(0x800A7532);
// An HRESULT with the failure bit, facility 0x00A and code 0x7531, which is 30001; kNotOpenStatus
// carries 30002. The literal exceeds a signed 32-bit value, hence the cast.
constexpr HRESULT kCommunicationStatus = static_cast<HRESULT>(0x800A7531);

class TolvekObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before Create(), which calls through whatever address GetProcAddress returns. A
    // failed ASSERT here also keeps the test body from running on a null object.
    ASSERT_TRUE(dll_.Loaded());
    object_ = dll_.Create();
    ASSERT_TRUE(object_);
  }

  // Declaration order matters: members are destroyed in reverse, so the object is released while
  // its DLL is still loaded, and the DLL is freed before the apartment ends.
  ComApartment apartment_;
  TolvekDll dll_;
  ComPtr<_TolvekRavix> object_;
};

// Takes away one reason to stay loaded at a time: factory, object and lock, then object and lock,
// then the lock alone. S_OK may return only when the last is gone.
TEST(TolvekServer, UnloadsOnlyWithNoObjectFactoryOrLockOutstanding) {
  ComApartment apartment;
  TolvekDll dll;
  ASSERT_TRUE(dll.Loaded());
  EXPECT_EQ(dll.CanUnloadNow(), S_OK);

  ComPtr<IClassFactory> factory = dll.Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(dll.CanUnloadNow(), S_FALSE);
  ComPtr<_TolvekRavix> object;
  ASSERT_HRESULT_SUCCEEDED(factory->CreateInstance(nullptr, IID__TolvekRavix, object.PutVoid()));
  ASSERT_HRESULT_SUCCEEDED(factory->LockServer(TRUE));
  factory.Reset();
  EXPECT_EQ(dll.CanUnloadNow(), S_FALSE) << "object and lock outstanding";

  object.Reset();
  EXPECT_EQ(dll.CanUnloadNow(), S_FALSE) << "lock outstanding";
  // A second factory undoes the lock the first one took, so the lock has to be counted for the
  // server and not for the factory object.
  factory = dll.Factory();
  ASSERT_HRESULT_SUCCEEDED(factory->LockServer(FALSE));
  factory.Reset();
  EXPECT_EQ(dll.CanUnloadNow(), S_OK);
}

TEST(TolvekServer, FactoryServesOnlyItsClassAndRefusesAggregation) {
  ComApartment apartment;
  TolvekDll dll;
  ASSERT_TRUE(dll.Loaded());
  ComPtr<IClassFactory> factory;
  // The export is called directly because Factory() always asks for the right class and drops the
  // status this test is about.
  auto get_class_object =
      dll.Entry<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
  // An interface id stands in for a class id the server does not have.
  EXPECT_EQ(get_class_object(IID__TolvekRavix, IID_IClassFactory, factory.PutVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(factory);

  factory = dll.Factory();
  ASSERT_TRUE(factory);
  ComPtr<_TolvekRavix> outer = dll.Create();
  // Starts out non-null, so the check for nullptr below proves that the refusal cleared the out
  // parameter. Refused QueryInterface calls are tested in the same way.
  void* aggregated = &outer;
  // COM lets an aggregating caller ask only for IUnknown. Asking for exactly that leaves the outer
  // object as the one ground for refusal.
  EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &aggregated),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(aggregated, nullptr);
}

// COM identity rule: whichever interface a client holds, asking it for IUnknown must give the same
// pointer. Only these IUnknown pointers are compared, as the interface pointers themselves may
// differ.
TEST_F(TolvekObject, AnswersItsFourInterfacesWithOneIdentity) {
  ComPtr<IUnknown> identity;
  ASSERT_HRESULT_SUCCEEDED(object_->QueryInterface(IID_IUnknown, identity.PutVoid()));
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID__TolvekRavix,
                         &IID_ISupportErrorInfo}) {
    ComPtr<IUnknown> answer;
    ASSERT_HRESULT_SUCCEEDED(object_->QueryInterface(*iid, answer.PutVoid()));
    ComPtr<IUnknown> answer_identity;
    answer->QueryInterface(IID_IUnknown, answer_identity.PutVoid());
    EXPECT_EQ(answer_identity.Get(), identity.Get());
  }
  void* refused = &identity;
  EXPECT_EQ(object_->QueryInterface(IID_IClassFactory, &refused), E_NOINTERFACE);
  EXPECT_EQ(refused, nullptr);

  ComPtr<ISupportErrorInfo> support;
  ASSERT_HRESULT_SUCCEEDED(object_->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()));
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__TolvekRavix), S_OK);
  // Error information is promised for the object's own interface only, so IDispatch gets S_FALSE,
  // which is an answer and not a failure.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(TolvekObject, PropertiesThatNeedNoPort) {
  BSTR version = nullptr;
  ASSERT_HRESULT_SUCCEEDED(object_->get_Version(&version));
  EXPECT_EQ(Text(version), L"1.0.5");
  SysFreeString(version);

  // Starts at -1 so that the 0 expected below must have been written by the call.
  LONG lamps = -1;
  ASSERT_HRESULT_SUCCEEDED(object_->get_LampOuts(&lamps));
  EXPECT_EQ(lamps, 0);

  // NotHalt keeps the 16 bits it was given, whether or not the port is open.
  for (const VARIANT_BOOL written : {VARIANT_TRUE, VARIANT_FALSE, VARIANT_BOOL{1}}) {
    ASSERT_HRESULT_SUCCEEDED(object_->put_NotHalt(written));
    // 7 is none of the values written (-1, 0 and 1), so a getter that stored nothing would be
    // noticed. The written 1 shows that the value is not normalised to VARIANT_TRUE, which is -1.
    VARIANT_BOOL read = 7;
    ASSERT_HRESULT_SUCCEEDED(object_->get_NotHalt(&read));
    EXPECT_EQ(read, written);
  }
}

// One row of the failure table: a call to make and the status, source and description it must
// leave behind.
struct FailingCall {
  const char* name;
  // Takes the object as a parameter, so the rows capture nothing but the out variables, which live
  // in the test body as long as the table does.
  std::function<HRESULT(_TolvekRavix&)> call;
  HRESULT status;
  const wchar_t* source;
  const wchar_t* description;
};

TEST_F(TolvekObject, ClosedControllerFailsWithStatusAndErrorInformation) {
  VARIANT_BOOL flag = 0;
  LONG number = 0;
  const std::vector<FailingCall> calls = {
      {"ClearLamps", [](auto& r) { return r.ClearLamps(); }, kNotOpenStatus,
       L"Tolvek.ClearLamps", L"Kein Open"},
      {"ClearMotors", [](auto& r) { return r.ClearMotors(); }, kNotOpenStatus,
       L"Tolvek.ClearMotors", L"Kein Open"},
      {"Finish", [&](auto& r) { return r.Finish(rvxS0, &flag); }, kNotOpenStatus,
       L"Tolvek.Finish", L"Kein Open"},
      {"GetInput", [&](auto& r) { return r.GetInput(rvxS2, &flag); }, kNotOpenStatus,
       L"Tolvek.GetInput", L"Kein Open"},
      {"GetInputs", [&](auto& r) { return r.GetInputs(&number); }, kNotOpenStatus,
       L"Tolvek.GetInputs", L"Kein Open"},
      {"Pause", [](auto& r) { return r.Pause(10); }, kNotOpenStatus, L"Tolvek.Pause",
       L"Kein Open"},
      {"SetLamp", [](auto& r) { return r.SetLamp(rvxL2, rvxOn); }, kNotOpenStatus,
       L"Tolvek.SetLamp", L"Kein Open"},
      {"SetLamps", [](auto& r) { return r.SetLamps(5); }, kNotOpenStatus, L"Tolvek.SetLamps",
       L"Kein Open"},
      {"SetMotor", [](auto& r) { return r.SetMotor(rvxMA, rvxLeft); }, kNotOpenStatus,
       L"Tolvek.SetMotor", L"Kein Open"},
      {"SetMotors", [](auto& r) { return r.SetMotors(0); }, kNotOpenStatus,
       L"Tolvek.SetMotors", L"Kein Open"},
      {"WaitForInput", [](auto& r) { return r.WaitForInput(rvxS2, VARIANT_TRUE); },
       kNotOpenStatus, L"Tolvek.WaitForInput", L"Kein Open"},
      {"MotorOuts", [&](auto& r) { return r.get_MotorOuts(&number); }, kNotOpenStatus,
       L"Tolvek.MotorOuts", L"Kein Open"},
      {"GetAnalog", [&](auto& r) { return r.GetAnalog(rvxAB, &number); }, kNotOpenStatus,
       L"Tolvek.GetAnalog", L"Kein Open"},
      {"Reset", [](auto& r) { return r.Reset(); }, kCommunicationStatus, L"Tolvek.Reset",
       L"Ravix Problem"},
      // Beyond the 255 ports Windows names: the port cannot be opened.
      {"OpenInterface", [](auto& r) { return r.OpenInterface(As<rvxPort>(300)); },
       kCommunicationStatus, L"Tolvek.OpenInterface", L"COM Problem"},
  };
  for (const FailingCall& failing : calls) {
    SCOPED_TRACE(failing.name);
    // The argument is evaluated first, so the member runs and TakeError reads the thread's error
    // object directly afterwards. Reading also clears it, so no row can pass on what the row
    // before it left.
    const ErrorRecord error = TakeError(failing.call(*object_.Get()));
    EXPECT_EQ(error.status, failing.status);
    ASSERT_TRUE(error.has_info);
    EXPECT_EQ(error.guid, IID__TolvekRavix);
    EXPECT_EQ(error.source, failing.source);
    EXPECT_EQ(error.description, failing.description);
  }
}

TEST_F(TolvekObject, EveryFailureReplacesStaleErrorInformation) {
  // Information some earlier call left behind must not reach the client.
  ComPtr<ICreateErrorInfo> stale;
  ASSERT_HRESULT_SUCCEEDED(CreateErrorInfo(stale.Put()));
  // A mutable buffer, because SetSource takes a non-const string pointer.
  std::wstring old_source = L"Somewhere.Else";
  stale->SetSource(old_source.data());
  ComPtr<IErrorInfo> stale_info;
  stale->QueryInterface(IID_IErrorInfo, stale_info.PutVoid());
  SetErrorInfo(0, stale_info.Get());

  ErrorRecord error = TakeError(object_->SetMotors(0));
  EXPECT_EQ(error.source, L"Tolvek.SetMotors");

  // Planted again because the first TakeError emptied the thread's slot.
  SetErrorInfo(0, stale_info.Get());
  // A null out pointer is reported under the class name, not under the member's name as in the
  // closed-port failures.
  error = TakeError(object_->get_LampOuts(nullptr));
  EXPECT_EQ(error.status, E_POINTER);
  ASSERT_TRUE(error.has_info);
  EXPECT_EQ(error.source, L"Tolvek.TolvekRavix");
}

// The dispatch half, as a late-bound client calls it.
class LateBound : public TolvekObject {
 protected:
  // Looks up one name and keeps the status in last_. The id starts as DISPID_UNKNOWN.
  DISPID IdOf(const wchar_t* name) {
    std::wstring buffer = name;
    LPOLESTR names[] = {buffer.data()};
    DISPID id = DISPID_UNKNOWN;
    last_ = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
  }

  // Resolves the name, then invokes it. Arguments must be given last first, as DISPPARAMS holds
  // them. Strings left in exception_ belong to the test, which has to free them before the next
  // Invoke overwrites the record.
  HRESULT Invoke(const wchar_t* name, WORD flags, std::vector<VARIANT> arguments,
                 VARIANT* result = nullptr) {
    DISPPARAMS parameters = {arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    DISPID put_id = DISPID_PROPERTYPUT;
    // Automation requires the new value of a property write to be passed as a named argument with
    // the id DISPID_PROPERTYPUT.
    if (flags == DISPATCH_PROPERTYPUT) {
      parameters.rgdispidNamedArgs = &put_id;
      parameters.cNamedArgs = 1;
    }
    exception_ = {};
    bad_argument_ = 99;
    return object_->Invoke(IdOf(name), IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result,
                           &exception_, &bad_argument_);
  }

  static VARIANT Long(LONG value) {
    VARIANT variant;
    VariantInit(&variant);
    V_VT(&variant) = VT_I4;
    V_I4(&variant) = value;
    return variant;
  }

  // Status of the latest name lookup; the status of the call itself is what Invoke returns.
  HRESULT last_ = S_OK;
  EXCEPINFO exception_ = {};
  UINT bad_argument_ = 0;
};

// The ids are a contract with clients that stored them at build time. The two spellings of NotHalt
// show that lookup ignores case.
TEST_F(LateBound, NamesResolveToTheTableIds) {
  const std::vector<std::pair<const wchar_t*, DISPID>> names = {
      {L"NotHalt", 0x68030003}, {L"nothalt", 0x68030003}, {L"Version", 0x68030000},
      {L"GetAnalog", 0x60030014}, {L"WaitForInput", 0x60030011}, {L"ClearLamps", 0x60030004},
  };
  for (const auto& [name, id] : names) {
    EXPECT_EQ(IdOf(name), id);
  }
  IdOf(L"CheckHalt");
  EXPECT_EQ(last_, DISP_E_UNKNOWNNAME);

  UINT count = 0;
  ASSERT_HRESULT_SUCCEEDED(object_->GetTypeInfoCount(&count));
  EXPECT_EQ(count, 1u);
}

// A late-bound caller sees only DISP_E_EXCEPTION as the return value; the member's own status
// travels in scode, next to the same source and description a vtable client reads.
TEST_F(LateBound, ErrorsArriveInTheExceptionRecord) {
  ASSERT_EQ(Invoke(L"SetMotors", DISPATCH_METHOD, {Long(0)}), DISP_E_EXCEPTION);
  EXPECT_EQ(exception_.scode, kNotOpenStatus);
  EXPECT_EQ(Text(exception_.bstrSource), L"Tolvek.SetMotors");
  EXPECT_EQ(Text(exception_.bstrDescription), L"Kein Open");
  SysFreeString(exception_.bstrSource);
  SysFreeString(exception_.bstrDescription);
  SysFreeString(exception_.bstrHelpFile);
}

TEST_F(LateBound, OmittedOptionalArgumentsTakeTheirDefaults) {
  // Reaching the open guard shows the call was made: the default filled in.
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Invoke(L"Finish", DISPATCH_METHOD, {}, &result), DISP_E_EXCEPTION);
  EXPECT_EQ(Text(exception_.bstrSource), L"Tolvek.Finish");
  SysFreeString(exception_.bstrSource);
  SysFreeString(exception_.bstrDescription);

  // Only InputNr is given; OnOff is left to its default.
  ASSERT_EQ(Invoke(L"WaitForInput", DISPATCH_METHOD, {Long(3)}), DISP_E_EXCEPTION);
  EXPECT_EQ(Text(exception_.bstrSource), L"Tolvek.WaitForInput");
  SysFreeString(exception_.bstrSource);
  SysFreeString(exception_.bstrDescription);
}

// Write and read share one name and one dispatch id, so the flags alone select the setter or the
// getter.
TEST_F(LateBound, NotHaltIsWrittenAndReadByName) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_BOOL;
  V_BOOL(&value) = VARIANT_TRUE;
  ASSERT_HRESULT_SUCCEEDED(Invoke(L"NotHalt", DISPATCH_PROPERTYPUT, {value}));

  VARIANT result;
  VariantInit(&result);
  ASSERT_HRESULT_SUCCEEDED(Invoke(L"NotHalt", DISPATCH_PROPERTYGET, {}, &result));
  EXPECT_EQ(V_VT(&result), VT_BOOL);
  EXPECT_EQ(V_BOOL(&result), VARIANT_TRUE);
}

// The controller is closed, so a call that got past argument conversion would end in
// DISP_E_EXCEPTION. DISP_E_TYPEMISMATCH therefore shows that Null was turned away before the
// member ran.
TEST_F(LateBound, NullArgumentIsATypeMismatch) {
  VARIANT null;
  VariantInit(&null);
  V_VT(&null) = VT_NULL;
  // Arguments travel last first: SetLamp(Null, 1).
  EXPECT_EQ(Invoke(L"SetLamp", DISPATCH_METHOD, {Long(1), null}), DISP_E_TYPEMISMATCH);
}

}  // namespace
}  // namespace tolvek::testing
