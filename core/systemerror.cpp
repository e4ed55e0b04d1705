/*
 * Turns an errno value into a short Chinese reason through one switch. The value comes in as an
 * argument and the global errno is not read here, so a caller must save errno before a later call
 * overwrites it.
 */
#include "core/systemerror.h"

#include <cerrno>

namespace Qel3 {

QString systemErrorText(int error)
{
    // Case labels must differ in value, so a second name for the same number, such as EWOULDBLOCK
    // beside EAGAIN on Linux, would not compile.
    switch (error) {
    case EPERM:
        return QStringLiteral("不允许这样操作");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EINTR:
        return QStringLiteral("操作被打断");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("设备不存在");
    case E2BIG:
        return QStringLiteral("参数太长");
    case EBADF:
        return QStringLiteral("文件已关闭或无效");
    case EAGAIN:
        return QStringLiteral("资源暂时不可用，请稍后再试");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EACCES:
        return QStringLiteral("没有权限");
    case EFAULT:
        return QStringLiteral("地址无效");
    case EBUSY:
        return QStringLiteral("设备或文件正忙");
    case EEXIST:
        return QStringLiteral("已有同名的文件");
    case EXDEV:
        return QStringLiteral("不能跨磁盘移动");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case EINVAL:
        return QStringLiteral("参数无效");
    // The first is the limit of the whole system, the second that of this process; the reader is
    // told the same.
    case ENFILE:
    case EMFILE:
        return QStringLiteral("打开的文件太多");
    case ETXTBSY:
        return QStringLiteral("文件正被程序使用");
    case EFBIG:
        return QStringLiteral("文件太大");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case ESPIPE:
        return QStringLiteral("不能在其中定位（管道或套接字）");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case EMLINK:
        return QStringLiteral("链接太多");
    case EPIPE:
        return QStringLiteral("管道的另一端已关闭");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case ELOOP:
        return QStringLiteral("路径里的符号链接太多（或成环）");
    case ENOTEMPTY:
        return QStringLiteral("文件夹不是空的");
    case EOVERFLOW:
        return QStringLiteral("数值太大（文件太大）");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case ESTALE:
        return QStringLiteral("网络文件已失效");
    case ETIMEDOUT:
        return QStringLiteral("超时");
    case ECONNREFUSED:
        return QStringLiteral("连接被拒绝");
    case ENOTSUP:
        return QStringLiteral("不支持这样操作");
    case EILSEQ:
        return QStringLiteral("字符无效");
    case ECANCELED:
        return QStringLiteral("操作已取消");
    // Takes any value without a case, 0 included: EPROTO, 71 on Linux, gives 系统错误（错误号 71）.
    default:
        return QStringLiteral("系统错误（错误号 %1）").arg(error);
    }
}

} // namespace Qel3
