#pragma once

#include <QString>

// Proof key for the OAuth code exchange: the S256 challenge of a code verifier, i.e. the
// SHA-256 digest of the verifier's ASCII bytes in URL-safe Base64 without padding.
QString pkceChallenge(const QString& verifier);
