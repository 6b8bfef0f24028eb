/*
 * Builds the numbered errors of the platform layer and their Japanese texts. raiseErrno maps a
 * system error to a number, takes its text from describe, adds the context and throws;
 * trappedErrorLine later formats the caught error for display.
 */
#include "platform/PlatformError.h"

#include <cerrno>

namespace platform {

PlatformError::PlatformError(int number, QString description)
    : number_(number),
      description_(description.isEmpty() ? describe(number) : std::move(description)),
      what_(QStringLiteral("%1 %2").arg(number_).arg(description_).toUtf8()) {}

QString PlatformError::describe(int number) {
    switch (number) {
    case errnum::Overflow: return QStringLiteral("オーバーフローしました。");
    case errnum::OutOfMemory: return QStringLiteral("メモリが不足しています。");
    case errnum::SubscriptOutOfRange: return QStringLiteral("インデックスが有効範囲にありません。");
    case errnum::FileNotFound: return QStringLiteral("ファイルが見つかりません。");
    case errnum::FileAlreadyOpen: return QStringLiteral("ファイルは既に開かれています。");
    case errnum::DiskFull: return QStringLiteral("ディスクの空き容量が不足しています。");
    case errnum::PermissionDenied: return QStringLiteral("書き込みできません。");
    case errnum::PathFileAccess: return QStringLiteral("パス名が無効です。");
    case errnum::PathNotFound: return QStringLiteral("パスが見つかりません。");
    case errnum::EntryPointNotFound: return QStringLiteral("DLL のエントリ ポイントが見つかりません。");
    // Numbers without a text of their own, such as 48, end here.
    default: return QStringLiteral("アプリケーション定義またはオブジェクト定義のエラーです。");
    }
}

void PlatformError::raiseErrno(int err, const QString& context) {
    int number;
    switch (err) {
    case ENOENT: number = errnum::FileNotFound; break;
    case ENOTDIR: number = errnum::PathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: number = errnum::PermissionDenied; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: number = errnum::DiskFull; break;
    case ENOMEM: number = errnum::OutOfMemory; break;
    // Everything else, EISDIR and EEXIST for example, becomes number 75.
    default: number = errnum::PathFileAccess; break;
    }
    QString text = describe(number);
    // ENOENT with context a.txt gives number 53 and its text followed by " (a.txt)".
    if (!context.isEmpty()) text += QStringLiteral(" (") + context + QStringLiteral(")");
    throw PlatformError(number, text);
}

QString trappedErrorLine(const PlatformError& e) {
    return QStringLiteral("> ｴﾗｰｺｰﾄﾞ(") + QString::number(e.number()) + QStringLiteral(")") +
           e.description();
}

}  // namespace platform
