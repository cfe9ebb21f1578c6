// Shared by the files of Tolvek.dll: the module's handle and count, the
// creation function the class factory calls, the type library's loading and
// two small RAII holders for COM references and automation strings.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace tolvek::automation {

/// Owns one reference to a COM interface.
template <class Interface>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  /// Takes over a reference the caller already holds.
  explicit ComPtr(Interface* adopted) noexcept : pointer_(adopted) {}
  ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  Interface* Get() const noexcept { return pointer_; }
  Interface* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

  /// For out parameters: drops the current reference, then receives a new one.
  Interface** Put() noexcept {
    Reset();
    return &pointer_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  /// Hands the reference to the caller, who releases it.
  Interface* Detach() noexcept { return std::exchange(pointer_, nullptr); }

  void Reset() noexcept {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

/// Owns one automation string (BSTR).
class Bstr {
 public:
  Bstr() noexcept = default;
  /// From UTF-8; throws std::bad_alloc when no string can be allocated.
  explicit Bstr(std::string_view utf8);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : string_(std::exchange(other.string_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    std::swap(string_, other.string_);
    return *this;
  }
  ~Bstr() { SysFreeString(string_); }

  BSTR Get() const noexcept { return string_; }
  BSTR Detach() noexcept { return std::exchange(string_, nullptr); }

 private:
  BSTR string_ = nullptr;
};

/// UTF-8 to UTF-16; throws std::bad_alloc.
inline std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wide_length);
  return wide;
}

inline Bstr::Bstr(std::string_view utf8) {
  const std::wstring wide = Widen(utf8);
  string_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!string_) throw std::bad_alloc();
}

// The module (module.cpp).

/// The DLL's own handle, as DllMain received it.
HMODULE ModuleHandle() noexcept;
/// The DLL's full path, as the registry and the type library loader want it.
std::wstring ModulePath();
/// Objects and factory locks count against unloading (DllCanUnloadNow).
void LockModule() noexcept;
void UnlockModule() noexcept;

/// Holds the module for as long as it lives.
class ModuleLock {
 public:
  ModuleLock() noexcept { LockModule(); }
  ~ModuleLock() { UnlockModule(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

/// The type library carried in the DLL's own resources.
HRESULT LoadOwnTypeLib(ComPtr<ITypeLib>& library);

// The class (ravix_object.cpp).

/// Creates a TolvekRavix object and hands out its interface `iid`.
HRESULT CreateRavixObject(REFIID iid, void** object);

}  // namespace tolvek::automation
