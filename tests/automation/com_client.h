// What the C++ clients among the tests share: an apartment, Tolvek.dll
// loaded from beside the test program, objects made through its own class
// factory, and the error information a failing member leaves behind.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "Tolvek_h.h"
#include "automation/automation.h"

namespace tolvek::testing {

using automation::Bstr;
using automation::ComPtr;

/// A number where the header wants an enumeration: clients may pass any
/// long, also one outside the enumeration's members.
template <class Enumeration>
Enumeration As(LONG value) {
  return static_cast<Enumeration>(value);
}

/// The calling thread as a single-threaded apartment, for the test's length.
class ComApartment {
 public:
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

/// Tolvek.dll in the folder of the running test program (the build puts
/// both there), so no registration is needed to reach it.
inline std::wstring TolvekDllPath() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"Tolvek.dll";
}

/// Tolvek.dll loaded by path, and its exported entry points.
class TolvekDll {
 public:
  TolvekDll() : module_(LoadLibraryW(TolvekDllPath().c_str())) {}
  ~TolvekDll() {
    if (module_) FreeLibrary(module_);
  }
  TolvekDll(const TolvekDll&) = delete;
  TolvekDll& operator=(const TolvekDll&) = delete;

  bool Loaded() const { return module_ != nullptr; }

  HRESULT CanUnloadNow() const { return Entry<HRESULT(STDAPICALLTYPE*)()>("DllCanUnloadNow")(); }

  ComPtr<IClassFactory> Factory() const {
    ComPtr<IClassFactory> factory;
    Entry<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>("DllGetClassObject")(
        CLSID_TolvekRavix, IID_IClassFactory, factory.PutVoid());
    return factory;
  }

  /// A new controller object, through the DLL's own class factory.
  ComPtr<_TolvekRavix> Create() const {
    ComPtr<_TolvekRavix> object;
    if (ComPtr<IClassFactory> factory = Factory()) {
      factory->CreateInstance(nullptr, IID__TolvekRavix, object.PutVoid());
    }
    return object;
  }

  template <class Function>
  Function Entry(const char* name) const {
    // FARPROC is the platform's untyped function pointer; the detour through
    // void(*)() is how C++ spells "this export has that signature".
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

/// A failed member's status with the thread's error information.
struct ErrorRecord {
  HRESULT status = S_OK;
  bool has_info = false;
  GUID guid = GUID_NULL;
  std::wstring source;
  std::wstring description;
};

inline std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L""; }

/// Takes (and so clears) the thread's error information after `status`.
inline ErrorRecord TakeError(HRESULT status) {
  ErrorRecord record;
  record.status = status;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return record;
  record.has_info = true;
  info->GetGUID(&record.guid);
  BSTR source = nullptr;
  BSTR description = nullptr;
  info->GetSource(&source);
  info->GetDescription(&description);
  record.source = Text(source);
  record.description = Text(description);
  SysFreeString(source);
  SysFreeString(description);
  return record;
}

}  // namespace tolvek::testing
