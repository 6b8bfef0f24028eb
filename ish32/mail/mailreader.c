/* The mail reader: GMime finds the structure of a mail or a mailbox
 * (RFC 5322 and MIME, the "From " lines of an mbox, multipart nesting, mails
 * forwarded as attachments) and decodes the parts the library's line forms
 * cannot read. The parser keeps offsets into the file, never the file, so
 * memory stays flat however large the mailbox. */
#include <gmime/gmime.h>
#include <string.h>
#include <unistd.h>

#include "mailmodule.h"

/* Keeps a call in the library's symbol table even when the build hides symbols by default. */
#define EXPORT __attribute__((visibility("default")))

/* May be called from several threads: one runs g_mime_init while the others wait at
   g_once_init_enter until the flag is set. */
static void init(void) {
  static gsize done = 0;
  if (g_once_init_enter(&done)) {
    g_mime_init();
    g_once_init_leave(&done, 1);
  }
}

/* Up to size - 1 bytes of UTF-8 text, never half a character. */
static void copyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = text ? strlen(text) : 0;
  if (n >= size) {
    /* text[n] is the first byte dropped, so the cut moves back while it would fall inside a
       character. With size 4 and the bytes 61 62 C3 A9, n goes from 3 (A9, a continuation byte) to
       2 (C3, a first byte), and "ab" is copied. */
    n = size - 1;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
  }
  if (n) memcpy(out, text, n);
  out[n] = '\0';
}

typedef struct Walk {
  char subject[1024];
  char date[64];
  Ish32MailEach each;
  void* user;
  int stop;
} Walk;

static void noteMail(Walk* w, GMimeMessage* m) {
  copyText(w->subject, sizeof w->subject, g_mime_message_get_subject(m));
  /* The same Walk serves mail after mail, so without this a mail with no date would show the date
     of the one before. */
  w->date[0] = '\0';
  GDateTime* d = g_mime_message_get_date(m);
  /* The GDateTime belongs to the message and is not released here; only the formatted string is
     ours to free. */
  if (d) {
    gchar* s = g_date_time_format(d, "%Y-%m-%dT%H:%M:%S%:z");
    copyText(w->date, sizeof w->date, s);
    g_free(s);
  }
}

/* The callback pulls decoded bytes through this; 0 means the end, -1 a failure. The handle is the
   filter stream made in walk, which is released right after the callback returns. */
static long readPart(void* handle, uint8_t* buf, size_t n) {
  const gssize r = g_mime_stream_read(GMIME_STREAM(handle), (char*)buf, n);
  return r < 0 ? -1 : (long)r;
}

/* Goes depth first, so parts come in the order of the mail. The depth limit bounds the recursion
   on deeply nested input. */
static void walk(Walk* w, GMimeObject* o, int depth) {
  if (!o || w->stop || depth > 64) return;
  if (GMIME_IS_MESSAGE_PART(o)) {
    GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
    /* Parts of a forwarded mail are reported with the subject and date of the outer mail, as
       noteMail is not called here. */
    if (m) walk(w, g_mime_message_get_mime_part(m), depth + 1);
    return;
  }
  if (GMIME_IS_MULTIPART(o)) {
    GMimeMultipart* mp = GMIME_MULTIPART(o);
    const int n = g_mime_multipart_get_count(mp);
    for (int i = 0; i < n && !w->stop; ++i) walk(w, g_mime_multipart_get_part(mp, i), depth + 1);
    return;
  }
  if (!GMIME_IS_PART(o)) return;
  /* the others the library reads where they stand (quoted-printable too) */
  const GMimeContentEncoding enc = g_mime_part_get_content_encoding(GMIME_PART(o));
  if (enc != GMIME_CONTENT_ENCODING_BASE64 && enc != GMIME_CONTENT_ENCODING_UUENCODE) return;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(o));
  GMimeStream* raw = content ? g_mime_data_wrapper_get_stream(content) : NULL;
  if (!raw) return;
  g_mime_stream_reset(raw);
  GMimeStream* decoded = g_mime_stream_filter_new(raw);
  /* FALSE selects decoding; TRUE would encode. */
  GMimeFilter* f = g_mime_filter_basic_new(g_mime_data_wrapper_get_encoding(content), FALSE);
  g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded), f);
  g_object_unref(f);
  const char* charset = g_mime_object_get_content_type_parameter(o, "charset");
  Ish32MailPart part;
  part.subject = w->subject;
  part.date = w->date;
  /* Points into the part's own headers, so the callback must copy it to keep it. It is an empty
     string, not NULL, if no charset is given. */
  part.charset = charset ? charset : "";
  part.start = raw->bound_start > 0 ? (uint64_t)raw->bound_start : 0;
  /* The offsets span the encoded text in the file, not the decoded bytes. An open end (-1) gives
     an empty range. */
  part.end = raw->bound_end > 0 ? (uint64_t)raw->bound_end : part.start;
  if (!w->each(&part, readPart, decoded, w->user)) w->stop = 1;
  g_object_unref(decoded);
}

/* Takes over fd: it is closed here on failure, otherwise by the stream when its last reference
   goes. Callers must not close it themselves. */
static GMimeParser* parserOn(int fd, uint64_t start, uint64_t end, int mbox) {
  init();
  GMimeStream* s = g_mime_stream_fs_new_with_bounds(fd, (gint64)start, (gint64)end);
  if (!s) {
    close(fd);
    return NULL;
  }
  GMimeParser* p = g_mime_parser_new_with_stream(s);
  g_object_unref(s);
  g_mime_parser_set_format(p, mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
  /* Leaves part contents as ranges of the stream instead of copies in memory; walk relies on this
     when it reports the bounds as file offsets. */
  g_mime_parser_set_persist_stream(p, TRUE);
  return p;
}

EXPORT int ish32_mail_abi(void) { return ISH32_MAIL_ABI; }

EXPORT int ish32_mail_parts(int fd, uint64_t start, uint64_t end, int mbox, Ish32MailEach each, void* user) {
  GMimeParser* p = parserOn(fd, start, end, mbox);
  if (!p) return -1;
  Walk w;
  memset(&w, 0, sizeof w);
  w.each = each;
  w.user = user;
  int mails = 0;
  while (!w.stop && !g_mime_parser_eos(p)) {
    GMimeMessage* m = g_mime_parser_construct_message(p, NULL);
    if (!m) break;
    ++mails;
    noteMail(&w, m);
    walk(&w, g_mime_message_get_mime_part(m), 0);
    g_object_unref(m);
    if (!mbox) break;
  }
  g_object_unref(p);
  /* A stop asked for by the callback still counts as success; -1 means that not one mail could be
     parsed. */
  return mails ? 0 : -1;
}

/* Reads the first mail only, even in a mailbox. On -1 both output buffers are left as they were. */
EXPORT int ish32_mail_headers(int fd, uint64_t start, uint64_t end, int mbox, char* subject, size_t subjectSize,
                              char* date, size_t dateSize) {
  GMimeParser* p = parserOn(fd, start, end, mbox);
  if (!p) return -1;
  GMimeMessage* m = g_mime_parser_construct_message(p, NULL);
  int r = -1;
  if (m) {
    /* Only a scratch buffer for noteMail; walk is not called, so the empty callback does no harm. */
    Walk w;
    memset(&w, 0, sizeof w);
    noteMail(&w, m);
    copyText(subject, subjectSize, w.subject);
    copyText(date, dateSize, w.date);
    g_object_unref(m);
    r = 0;
  }
  g_object_unref(p);
  return r;
}
