// The TolvekRavix COM object: the dual interface _TolvekRavix over one
// controller. Each member is the controller's operation plus the conversion
// of a raised error into a status code and error information; the dispatch
// half is served by the type library, so late-bound names, ids, defaults and
// argument coercion come from the same description as the vtable.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "Tolvek_h.h"
#include "automation/automation.h"
#include "controller/controller.h"

namespace tolvek::automation {
namespace {

// Errors raised by a member reach clients as 0x800A0000 plus their number,
// the status a late-bound client maps back to Err.Number.
constexpr HRESULT StatusForError(std::int32_t number) noexcept {
  constexpr std::uint32_t kControlFailure = 0x800A0000u;
  return static_cast<HRESULT>(kControlFailure | (static_cast<std::uint32_t>(number) & 0xFFFFu));
}

// Replaces the thread's error information right before a failing return:
// ITypeInfo::Invoke copies whatever is current into the client's exception
// record, so stale information from an earlier call must never survive.
HRESULT ReportError(HRESULT status, std::string_view source, std::string_view description) noexcept {
  ComPtr<IErrorInfo> info;
  try {
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
      std::wstring wide_source = Widen(source);
      std::wstring wide_description = Widen(description);
      create->SetGUID(IID__TolvekRavix);
      create->SetSource(wide_source.data());
      create->SetDescription(wide_description.data());
      create->QueryInterface(IID_IErrorInfo, info.PutVoid());
    }
  } catch (const std::bad_alloc&) {
    info.Reset();  // no texts to be had: at least no stale ones
  }
  SetErrorInfo(0, info.Get());
  return status;
}

class RavixObject final : public _TolvekRavix, public ISupportErrorInfo {
 public:
  explicit RavixObject(ComPtr<ITypeInfo> type_info) : type_info_(std::move(type_info)) {}
  RavixObject(const RavixObject&) = delete;
  RavixObject& operator=(const RavixObject&) = delete;

  // IUnknown

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__TolvekRavix) {
      *object = static_cast<_TolvekRavix*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *object = static_cast<ISupportErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }

  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      // The last reference owned the object; destroying it closes the
      // controller (outputs off, port released).
      std::unique_ptr<RavixObject> last(this);
    }
    return static_cast<ULONG>(left);
  }

  // ISupportErrorInfo

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IID__TolvekRavix ? S_OK : S_FALSE;
  }

  // IDispatch, handed to the type information.

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ComPtr<ITypeInfo> copy = type_info_;
    *info = copy.Detach();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    return DispGetIDsOfNames(type_info_.Get(), names, count, ids);
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID, WORD flags,
                                   DISPPARAMS* arguments, VARIANT* result, EXCEPINFO* exception,
                                   UINT* bad_argument) override {
    // Held here as well as in the member: ITypeInfo::Invoke still reads its
    // own descriptions after the member returns, and the object's reference
    // is what keeps the type information alive.
    const KeepAlive keep_alive(*this);
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (arguments && arguments->cArgs > MostParameters(member, flags)) return DISP_E_BADPARAMCOUNT;
    return type_info_->Invoke(static_cast<_TolvekRavix*>(this), member, flags, arguments, result,
                              exception, bad_argument);
  }

  // Wine's ITypeInfo::Invoke drops surplus arguments and runs the call, so
  // "ravix.CloseInterface 1" would close; Windows refuses it. The most any
  // member of that id and kind takes (a property write counts its value);
  // no such member leaves the answer to ITypeInfo::Invoke.
  UINT MostParameters(DISPID member, WORD flags) const {
    TYPEATTR* attributes = nullptr;
    if (FAILED(type_info_->GetTypeAttr(&attributes))) return UINT_MAX;
    const UINT functions = attributes->cFuncs;
    type_info_->ReleaseTypeAttr(attributes);
    UINT most = 0;
    bool found = false;
    for (UINT index = 0; index < functions; ++index) {
      FUNCDESC* description = nullptr;
      if (FAILED(type_info_->GetFuncDesc(index, &description))) continue;
      if (description->memid == member && (description->invkind & flags) != 0) {
        most = std::max(most, ArgumentsOf(*description));
        found = true;
      }
      type_info_->ReleaseFuncDesc(description);
    }
    return found ? most : UINT_MAX;
  }

  // What a caller passes: the parameters less the result's.
  static UINT ArgumentsOf(const FUNCDESC& description) {
    UINT arguments = 0;
    for (SHORT index = 0; index < description.cParams; ++index) {
      if ((description.lprgelemdescParam[index].paramdesc.wParamFlags & PARAMFLAG_FRETVAL) == 0) {
        ++arguments;
      }
    }
    return arguments;
  }

  // _TolvekRavix, in slot order.

  HRESULT STDMETHODCALLTYPE ClearLamps() override {
    return Call([&] { controller_.ClearLamps(); });
  }
  HRESULT STDMETHODCALLTYPE ClearMotors() override {
    return Call([&] { controller_.ClearMotors(); });
  }
  HRESULT STDMETHODCALLTYPE CloseInterface() override {
    return Call([&] { controller_.CloseInterface(); });
  }
  HRESULT STDMETHODCALLTYPE Finish(::rvxDigIn InputNr, VARIANT_BOOL* Result) override {
    return Call(Result, [&] { return controller_.Finish(InputNr); });
  }
  HRESULT STDMETHODCALLTYPE GetInput(::rvxDigIn InputNr, VARIANT_BOOL* Result) override {
    return Call(Result, [&] { return controller_.GetInput(InputNr); });
  }
  HRESULT STDMETHODCALLTYPE GetInputs(LONG* Result) override {
    return Call(Result, [&] { return controller_.GetInputs(); });
  }
  HRESULT STDMETHODCALLTYPE OpenInterface(::rvxPort PortName) override {
    return Call([&] { controller_.OpenInterface(PortName); });
  }
  HRESULT STDMETHODCALLTYPE Pause(LONG mSek) override {
    return Call([&] { controller_.Pause(mSek); });
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    return Call([&] { controller_.Reset(); });
  }
  HRESULT STDMETHODCALLTYPE SetLamp(::rvxDigOut LampNr, ::rvxDir OnOff) override {
    return Call([&] { controller_.SetLamp(LampNr, OnOff); });
  }
  HRESULT STDMETHODCALLTYPE SetLamps(LONG DigOut) override {
    return Call([&] { controller_.SetLamps(DigOut); });
  }
  HRESULT STDMETHODCALLTYPE SetMotor(::rvxMotor MotorNr, ::rvxDir Direction) override {
    return Call([&] { controller_.SetMotor(MotorNr, Direction); });
  }
  HRESULT STDMETHODCALLTYPE SetMotors(LONG MotorStatus) override {
    return Call([&] { controller_.SetMotors(MotorStatus); });
  }
  HRESULT STDMETHODCALLTYPE put_NotHalt(VARIANT_BOOL Wert) override {
    return Call([&] { controller_.NotHalt(Wert); });
  }
  HRESULT STDMETHODCALLTYPE get_NotHalt(VARIANT_BOOL* Wert) override {
    return Call(Wert, [&] { return controller_.NotHalt(); });
  }
  HRESULT STDMETHODCALLTYPE WaitForInput(::rvxDigIn InputNr, VARIANT_BOOL OnOff) override {
    return Call([&] { controller_.WaitForInput(InputNr, OnOff); });
  }
  HRESULT STDMETHODCALLTYPE get_MotorOuts(LONG* Result) override {
    return Call(Result, [&] { return controller_.MotorOuts(); });
  }
  HRESULT STDMETHODCALLTYPE get_LampOuts(LONG* Result) override {
    return Call(Result, [&] { return controller_.LampOuts(); });
  }
  HRESULT STDMETHODCALLTYPE get_Version(BSTR* Result) override {
    return Call(Result, [&] { return Bstr(controller_.Version()).Detach(); });
  }
  HRESULT STDMETHODCALLTYPE GetAnalog(::rvxAnalog AnalogNr, LONG* Result) override {
    return Call(Result, [&] { return controller_.GetAnalog(AnalogNr); });
  }

 private:
  // Holds the object for the length of one member call: a client's event
  // handler that drops the last reference while the operation pumps
  // messages must not destroy the controller in mid-operation.
  class KeepAlive {
   public:
    explicit KeepAlive(RavixObject& object) noexcept : object_(object) { object_.AddRef(); }
    ~KeepAlive() { object_.Release(); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

   private:
    RavixObject& object_;
  };

  template <class Operation>
  HRESULT Call(Operation&& operation) noexcept {
    const KeepAlive keep_alive(*this);
    try {
      operation();
      return S_OK;
    } catch (const Error& error) {
      return ReportError(StatusForError(error.number()), error.source(), error.description());
    } catch (const std::bad_alloc&) {
      return ReportError(E_OUTOFMEMORY, kClassSource, "Out of memory");
    } catch (...) {
      return ReportError(E_UNEXPECTED, kClassSource, "Unexpected failure");
    }
  }

  template <class Result, class Operation>
  HRESULT Call(Result* result, Operation&& operation) noexcept {
    if (!result) return ReportError(E_POINTER, kClassSource, "Invalid pointer");
    *result = Result{};
    return Call([&] { *result = static_cast<Result>(operation()); });
  }

  // First member, so released last: the module stays locked until the
  // controller has closed its port.
  ModuleLock module_lock_;
  LONG references_ = 1;  // the creator's
  ComPtr<ITypeInfo> type_info_;
  tolvek::TolvekRavix controller_;
};

}  // namespace

HRESULT CreateRavixObject(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<ITypeLib> library;
  if (const HRESULT loaded = LoadOwnTypeLib(library); FAILED(loaded)) return loaded;
  ComPtr<ITypeInfo> type_info;
  if (const HRESULT found = library->GetTypeInfoOfGuid(IID__TolvekRavix, type_info.Put());
      FAILED(found)) {
    return found;
  }
  try {
    // The creator's reference is released here once QueryInterface has
    // added the caller's; a refused interface destroys the object again.
    ComPtr<_TolvekRavix> created(
        std::make_unique<RavixObject>(std::move(type_info)).release());
    return created->QueryInterface(iid, object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace tolvek::automation
