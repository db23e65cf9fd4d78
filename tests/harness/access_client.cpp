// An MSAA client in its own process, as a screen reader asks: finds a window
// by class name and reads or drives its client object.
//   access_client tree CLASS            one line per object, depth first:
//       depth \t role \t name \t value \t states(hex) \t x,y,w,h \t default action
//     then "navigation\tsame" or "navigation\tdiffers" (accNavigate against
//     get_accChild) and "parent\t<role of the client object's parent, or none>".
//   access_client do CLASS NAME         default action of the first shown object so named
//   access_client value CLASS NAME      value of the first shown object so named
//   access_client focus CLASS           the focused object: role \t name
//   access_client hit CLASS X Y         the object at client point X,Y: role \t name
// Text is printed as UTF-8; the exit code is 0 on success.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

const IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Releaser {
  void operator()(IUnknown* p) const {
    if (p) p->Release();
  }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

VARIANT Self() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

void Print(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                          nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                      nullptr, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), stdout);
  fflush(stdout);
}

std::wstring Text(BSTR b) {
  std::wstring text = b ? std::wstring(b, SysStringLen(b)) : std::wstring();
  SysFreeString(b);
  // One line per object: keep line breaks out of the table.
  for (auto& c : text) {
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  }
  return text;
}

struct Facts {
  long role = 0;
  long state = 0;
  std::wstring name, value, action;
  long x = 0, y = 0, w = 0, h = 0;
};

Facts Read(IAccessible* acc) {
  Facts f;
  VARIANT self = Self();
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(acc->get_accRole(self, &v)) && v.vt == VT_I4) f.role = v.lVal;
  VariantInit(&v);
  if (SUCCEEDED(acc->get_accState(self, &v)) && v.vt == VT_I4) f.state = v.lVal;
  BSTR b = nullptr;
  if (SUCCEEDED(acc->get_accName(self, &b))) f.name = Text(b);
  b = nullptr;
  if (SUCCEEDED(acc->get_accValue(self, &b))) f.value = Text(b);
  b = nullptr;
  if (SUCCEEDED(acc->get_accDefaultAction(self, &b))) f.action = Text(b);
  acc->accLocation(&f.x, &f.y, &f.w, &f.h, self);
  return f;
}

std::vector<Ref<IAccessible>> Children(IAccessible* acc) {
  std::vector<Ref<IAccessible>> out;
  long count = 0;
  if (FAILED(acc->get_accChildCount(&count))) return out;
  for (long i = 1; i <= count; ++i) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = i;
    IDispatch* dispatch = nullptr;
    if (acc->get_accChild(id, &dispatch) != S_OK || !dispatch) continue;
    IAccessible* child = nullptr;
    dispatch->QueryInterface(kIidAccessible, reinterpret_cast<void**>(&child));
    dispatch->Release();
    if (child) out.emplace_back(child);
  }
  return out;
}

Ref<IAccessible> FromVariant(VARIANT& v) {
  IAccessible* acc = nullptr;
  if (v.vt == VT_DISPATCH && v.pdispVal) {
    v.pdispVal->QueryInterface(kIidAccessible, reinterpret_cast<void**>(&acc));
  }
  VariantClear(&v);
  return Ref<IAccessible>(acc);
}

// Prints the subtree depth first through get_accChild, collecting the names.
void Walk(IAccessible* acc, int depth, std::vector<std::wstring>* names) {
  const Facts f = Read(acc);
  names->push_back(f.name);
  wchar_t head[64];
  swprintf(head, 64, L"%d\t%ld\t", depth, f.role);
  wchar_t tail[128];
  swprintf(tail, 128, L"\t%08lx\t%ld,%ld,%ld,%ld\t", static_cast<unsigned long>(f.state), f.x,
           f.y, f.w, f.h);
  Print(head + f.name + L"\t" + f.value + tail + f.action + L"\n");
  for (auto& child : Children(acc)) Walk(child.get(), depth + 1, names);
}

// The names below `acc` met through accNavigate: first child, then next siblings.
void Navigate(IAccessible* acc, std::vector<std::wstring>* names) {
  VARIANT out;
  VariantInit(&out);
  if (acc->accNavigate(NAVDIR_FIRSTCHILD, Self(), &out) != S_OK) return;
  for (Ref<IAccessible> cur = FromVariant(out); cur;) {
    names->push_back(Read(cur.get()).name);
    Navigate(cur.get(), names);
    VariantInit(&out);
    if (cur->accNavigate(NAVDIR_NEXT, Self(), &out) != S_OK) break;
    cur = FromVariant(out);
  }
}

IAccessible* FindShown(IAccessible* acc, const std::wstring& name) {
  const Facts f = Read(acc);
  if (f.state & STATE_SYSTEM_INVISIBLE) return nullptr;
  if (f.name == name) {
    acc->AddRef();
    return acc;
  }
  for (auto& child : Children(acc)) {
    if (IAccessible* found = FindShown(child.get(), name)) return found;
  }
  return nullptr;
}

void PrintObject(VARIANT& v, IAccessible* parent) {
  if (v.vt == VT_I4) {
    const Facts f = Read(parent);
    Print(std::to_wstring(f.role) + L"\t" + f.name + L"\n");
    return;
  }
  Ref<IAccessible> acc = FromVariant(v);
  if (!acc) {
    Print(L"none\n");
    return;
  }
  const Facts f = Read(acc.get());
  Print(std::to_wstring(f.role) + L"\t" + f.name + L"\n");
}

int Run(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  HWND hwnd = FindWindowW(argv[2], nullptr);
  if (!hwnd) {
    fprintf(stderr, "no window of that class\n");
    return 3;
  }
  IAccessible* raw = nullptr;
  const HRESULT hr = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT),
                                                kIidAccessible, reinterpret_cast<void**>(&raw));
  if (FAILED(hr) || !raw) {
    fprintf(stderr, "AccessibleObjectFromWindow: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 4;
  }
  Ref<IAccessible> client(raw);
  if (command == L"tree") {
    std::vector<std::wstring> by_child, by_nav;
    Walk(client.get(), 0, &by_child);
    Navigate(client.get(), &by_nav);
    by_child.erase(by_child.begin());  // the client object itself
    Print(std::wstring(L"navigation\t") + (by_child == by_nav ? L"same" : L"differs") + L"\n");
    if (by_child != by_nav) {
      for (const auto& name : by_nav) Print(L"by navigation\t" + name + L"\n");
    }
    IDispatch* parent = nullptr;
    std::wstring parent_text = L"none";
    if (client->get_accParent(&parent) == S_OK && parent) {
      IAccessible* up = nullptr;
      parent->QueryInterface(kIidAccessible, reinterpret_cast<void**>(&up));
      parent->Release();
      if (up) {
        parent_text = std::to_wstring(Read(up).role);
        up->Release();
      }
    }
    Print(L"parent\t" + parent_text + L"\n");
    return 0;
  }
  if (command == L"do" && argc >= 4) {
    Ref<IAccessible> target(FindShown(client.get(), argv[3]));
    if (!target) return 5;
    const HRESULT done = target->accDoDefaultAction(Self());
    Print(L"do\t" + std::to_wstring(static_cast<long>(done)) + L"\n");
    return SUCCEEDED(done) ? 0 : 6;
  }
  if (command == L"value" && argc >= 4) {
    Ref<IAccessible> target(FindShown(client.get(), argv[3]));
    if (!target) return 5;
    Print(Read(target.get()).value + L"\n");
    return 0;
  }
  if (command == L"focus") {
    VARIANT v;
    VariantInit(&v);
    client->get_accFocus(&v);
    PrintObject(v, client.get());
    return 0;
  }
  if (command == L"hit" && argc >= 5) {
    POINT pt{_wtoi(argv[3]), _wtoi(argv[4])};
    ClientToScreen(hwnd, &pt);
    VARIANT v;
    VariantInit(&v);
    client->accHitTest(pt.x, pt.y, &v);
    PrintObject(v, client.get());
    return 0;
  }
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int code = Run(argc, argv);
  CoUninitialize();
  return code;
}
