#pragma once

#include <QString>

// Where the store's key file lives when no credential store answers: in the per-user local
// application data folder ($XDG_DATA_HOME/tessaro; on Windows the local, non-roaming one),
// apart from the store, whose documents folder people often sync to a cloud drive, so that
// the sealed session and its key never travel together.
namespace StoreKeyLocation {

QString defaultDirectory();

// The key file of the store `name` in `keyDirectory`, which is created user-only (0700). A key
// file that earlier versions kept beside the store in `storeDirectory` is moved there first;
// when that move fails the old file keeps serving, so the sealed session is never lost.
QString adopt(const QString& storeDirectory, const QString& keyDirectory, const QString& name);

} // namespace StoreKeyLocation
