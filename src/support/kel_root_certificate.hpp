#pragma once

// The institution root certificate built into the product. The deployment
// replaces it with the real root before building for the organisation; this one
// was generated for the placeholder build and its key thrown away, so nothing
// it would vouch for can exist.
namespace ferroxctl {

inline constexpr const char* kKelRootCertificatePlaceholder =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBuTCCAV+gAwIBAgIUFdhdKb3Jy3LMO5Nl19JE7c/9vXQwCgYIKoZIzj0EAwIw\n"
    "MjEMMAoGA1UECgwDS0VMMSIwIAYDVQQDDBlLRUwgUm9vdCBDQSAocGxhY2Vob2xk\n"
    "ZXIpMB4XDTI2MTIyMjAzMjcwNVoXDTQ2MTIxNzAzMjcwNVowMjEMMAoGA1UECgwD\n"
    "S0VMMSIwIAYDVQQDDBlLRUwgUm9vdCBDQSAocGxhY2Vob2xkZXIpMFkwEwYHKoZI\n"
    "zj0CAQYIKoZIzj0DAQcDQgAEzsM+Rbee9c3l1gCwVZj8Et/RV0LGbQll/IPjLX8V\n"
    "LjTwe2WVPYPjIE+Q5Y2effeDPuHF3uGFcLfOoUwbBqBFn6NTMFEwHQYDVR0OBBYE\n"
    "FHF8+cAtlY8a1Mdmd4dAj5Mj5nUHMB8GA1UdIwQYMBaAFHF8+cAtlY8a1Mdmd4dA\n"
    "j5Mj5nUHMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIgXk4JOx8J\n"
    "Lu4u1pLvR9gaioCCB5Xbvb4mSGBIYm1nGFACIQD2NzLBeN7ewbmtukA7G9A290xg\n"
    "gGauDem1IlhhOFrwgA==\n"
    "-----END CERTIFICATE-----\n";

}  // namespace ferroxctl
