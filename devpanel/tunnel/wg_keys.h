#pragma once

#include <QString>

// A WireGuard (Curve25519) key pair in the Base64 form of wg-quick texts.
struct WgKeyPair {
    QString privateKey;
    QString publicKey;

    static WgKeyPair generate();
    // The public key of a Base64 private key; empty when it is not a key.
    static QString publicKeyOf(const QString& privateKey);
};

// True for the Base64 text of a 32-byte key.
bool isWgKey(const QString& text);
