// The library's COM entry points: the class factory of the image object.
#include <windows.h>
#include <ole2.h>

#include <new>

#include "localcloud/libs/image_ole/image_ole.h"
#include "localcloud/libs/image_ole/image_ole_object.h"

namespace image_ole {
namespace {

// Makes ImageOleObject instances for COM. It starts with one reference, held by DllGetClassObject
// until QueryInterface has added the caller's.
class ClassFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object)
      return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the members are gone after the delete.
    LONG refs = ::InterlockedDecrement(&refs_);
    if (refs == 0)
      delete this;
    return refs;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object)
      return E_POINTER;
    *object = nullptr;
    // An outer object is refused: the image object has no support for aggregation.
    if (outer)
      return CLASS_E_NOAGGREGATION;
    ImageOleObject* created = new (std::nothrow) ImageOleObject();
    if (!created)
      return E_OUTOFMEMORY;
    HRESULT result = created->QueryInterface(riid, object);
    created->Release();
    return result;
  }
  // Locks share g_live_count with the live objects, so either keeps DllCanUnloadNow at S_FALSE.
  // Each lock needs its matching unlock.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ::InterlockedIncrement(&g_live_count);
    else
      ::InterlockedDecrement(&g_live_count);
    return S_OK;
  }

 private:
  virtual ~ClassFactory() = default;

  LONG refs_ = 1;
};

}  // namespace
}  // namespace image_ole

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  if (clsid != kClsidImageOle)
    return CLASS_E_CLASSNOTAVAILABLE;
  image_ole::ClassFactory* factory = new (std::nothrow) image_ole::ClassFactory();
  if (!factory)
    return E_OUTOFMEMORY;
  HRESULT result = factory->QueryInterface(riid, object);
  // Drops the creation reference. If the interface was refused this was the last one, and the
  // factory deletes itself.
  factory->Release();
  return result;
}

// S_OK lets COM unload the library, so it is given only when no object and no lock remains.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return image_ole::g_live_count == 0 ? S_OK : S_FALSE;
}
