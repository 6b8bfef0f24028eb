/* The calls of the mail reader, libish32-mail.so: a module of the library's
 * own that it loads only for an input that is a mail, so that no other job
 * loads GMime and the libraries under it. Both sides build from this header;
 * ISH32_MAIL_ABI changes with any change of it. */
#ifndef ISH32_MAILMODULE_H
#define ISH32_MAILMODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ISH32_MAIL_ABI 1

/* One part of a mail whose content is in base64 or uuencode. */
typedef struct Ish32MailPart {
  const char* subject; /* of the mail in the mailbox that holds it, decoded, UTF-8; "" for none */
  const char* date;    /* its Date, 2024-05-06T07:30:00+09:00; "" for none */
  const char* charset; /* the part's charset parameter; "" for none */
  uint64_t start, end; /* where its content lies in the input */
} Ish32MailPart;

/* The next decoded bytes of the part: their count, 0 at its end, -1 on an error. */
typedef long (*Ish32MailRead)(void* part, uint8_t* buf, size_t n);
/* Told each part in order; answer 0 to stop. */
typedef int (*Ish32MailEach)(const Ish32MailPart* part, Ish32MailRead read, void* partHandle, void* user);

typedef int (*Ish32MailAbiFn)(void);
/* fd: a descriptor of the module's own, closed by it. The bytes [start, end)
 * are a mail or (mbox) a mailbox; each part is told to each, its content
 * read as it goes. 0, or -1 when the bytes are no mail. */
typedef int (*Ish32MailPartsFn)(int fd, uint64_t start, uint64_t end, int mbox, Ish32MailEach each, void* user);
/* The Subject and Date of the mail that starts at start (mbox: its "From "
 * line), each cut to its buffer whole characters at a time. 0, or -1. */
typedef int (*Ish32MailHeadersFn)(int fd, uint64_t start, uint64_t end, int mbox, char* subject, size_t subjectSize,
                                  char* date, size_t dateSize);

#ifdef __cplusplus
}
#endif

#endif
