#pragma once

#include <memory>

namespace ferroxctl {

/// Frees an OpenSSL object with its own free function.
template <auto Free>
struct OpenSslFree {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

/// An owned OpenSSL object: OpenSslPtr<X509, X509_free>.
template <class T, auto Free>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree<Free>>;

}  // namespace ferroxctl
