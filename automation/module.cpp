// The DLL module: its handle, the count that decides unloading, the class
// factory and the entry points that hand it out.
#include <memory>
#include <new>
#include <string>

#include "Tolvek_h.h"
#include "automation/automation.h"

namespace tolvek::automation {
namespace {

// The COM contract makes these two process-wide: DllCanUnloadNow has no
// object to ask, and the handle DllMain receives is the only way to find the
// DLL's own path. Nothing else in the library is global.
HMODULE module_handle = nullptr;
LONG module_count = 0;  // live objects and factories, plus LockServer locks

using CreateFunction = HRESULT (*)(REFIID, void**);

struct ClassEntry {
  const CLSID* clsid;
  CreateFunction create;
};

constexpr ClassEntry kClasses[] = {
    {&CLSID_TolvekRavix, &CreateRavixObject},
};

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(CreateFunction create) noexcept : create_(create) {}
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }

  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) std::unique_ptr<ClassFactory> last(this);  // the last reference owned it
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return create_(iid, object);
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      LockModule();
    } else {
      UnlockModule();
    }
    return S_OK;
  }

 private:
  ModuleLock module_lock_;
  LONG references_ = 1;  // the creator's
  CreateFunction create_;
};

}  // namespace

HMODULE ModuleHandle() noexcept { return module_handle; }

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD capacity = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(module_handle, path.data(), capacity);
    if (length == 0) return {};
    if (length < capacity) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: the path is longer
  }
}

void LockModule() noexcept { InterlockedIncrement(&module_count); }
void UnlockModule() noexcept { InterlockedDecrement(&module_count); }

HRESULT LoadOwnTypeLib(ComPtr<ITypeLib>& library) {
  try {
    const std::wstring path = ModulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace tolvek::automation

using namespace tolvek::automation;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    module_handle = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const ClassEntry& entry : kClasses) {
    if (clsid != *entry.clsid) continue;
    try {
      // The creator's reference goes when `factory` does; the caller keeps
      // the one QueryInterface adds.
      ComPtr<IClassFactory> factory(std::make_unique<ClassFactory>(entry.create).release());
      return factory->QueryInterface(iid, object);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  return InterlockedCompareExchange(&module_count, 0, 0) == 0 ? S_OK : S_FALSE;
}
