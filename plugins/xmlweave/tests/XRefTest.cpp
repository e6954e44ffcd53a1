// Cross-references: registration and look-ups of a pool, the version-3
// stream form (bytes against Python's struct), and older pool bodies.
#include <cstring>

#include "XRefKit.h"
#include "vfhost/Model.h"
#include "xmlweave/XRef.h"

namespace {

using xmltest::BE32;
using xmltest::Block;
using xmltest::OldRef;
using xmltest::Pack;
using xmltest::PathOf;

// Only the first word varies. The other four repeat the constants in OldRef, so Id(1) equals the
// id stored by OldRef(1, ...).
VuuId Id(uint32_t n) {
  const uint32_t words[5] = {n, 0x11112222, 0x33334444, 0x55556666, 7};
  return VuuId(words);
}

XRef Ref(uint32_t n, short type, long data, const char* path = nullptr) {
  XRef r(Id(n));
  r.SetType(type);
  r.SetData(data);
  r.SetValid(1);
  if (path) {
    // SetPath takes a length byte followed by the characters, so "a" goes in as 1, 'a'. A null
    // path skips the call altogether.
    std::string p = char(std::strlen(path)) + std::string(path);
    r.SetPath(reinterpret_cast<unsigned char*>(p.data()));
  }
  return r;
}

class XRefs : public xmltest::ShellTest {
 protected:
  // The base fixture has to be set up before Start() is used. A failed assertion here keeps the
  // test body from running.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
};

TEST_F(XRefs, RegistrationAndLookUps) {
  XRefPool pool;
  pool.RegisterSelf(Ref(1, kXRefWorkspace, 99));
  // Starting from -5, which no check expects, shows that the call itself wrote the index.
  long index = -5;
  pool.RegisterExternal(Ref(2, kXRefProject, 5, "a"), index);
  EXPECT_EQ(index, 0);
  // Same type and data as the pool's own reference but another id, which makes the look-up by type
  // and data below ambiguous.
  pool.RegisterExternal(Ref(3, kXRefWorkspace, 99), index);
  EXPECT_EQ(index, 1);
  // The id alone decides whether a reference is known: id 2 comes back with new data and path,
  // keeps index 0, and the count stays 2.
  XRef* updated = pool.RegisterExternal(Ref(2, kXRefProject, 6, "b"), index);
  EXPECT_EQ(index, 0);  // known: updated in place
  EXPECT_EQ(updated->GetData(), 6);
  EXPECT_EQ(PathOf(updated), "b");
  EXPECT_EQ(pool.GetExternalReferenceCount(), 2);
  EXPECT_EQ(pool.XRefFromTypeAndData(kXRefWorkspace, 99), pool.GetSelf());  // the own one first
  EXPECT_EQ(pool.XRefFromTypeAndData(kXRefProject, 6), pool.XRefFromIndex(0));
  EXPECT_EQ(pool.XRefFromVuuid(Id(3)), pool.XRefFromIndex(1));
  // The own reference is not among the externals, so it has no index.
  EXPECT_EQ(pool.IndexFromXRef(*pool.GetSelf()), -1);
  EXPECT_EQ(pool.IndexFromXRef(Ref(3, 0, 0)), 1);
  EXPECT_EQ(pool.XRefFromIndex(2), nullptr);
  XRefPool global;
  // The own reference is copied in as an external ahead of the others: 1 + 2 gives 3, with id 1 at
  // index 0.
  global.RegisterPool(pool);
  EXPECT_EQ(global.GetExternalReferenceCount(), 3);
  EXPECT_EQ(global.IndexFromXRef(Ref(1, 0, 0)), 0);
  XRef other(Id(9));
  // Update returns 0 when the ids differ, here 2 against 9.
  EXPECT_EQ(updated->Update(other), 0);
}

TEST_F(XRefs, StreamFormOfAPool) {
  XRefPool pool;
  pool.RegisterSelf(Ref(0xAB, kXRefProject, 12, "P"));
  KorlanStream s(64, 64);
  pool.Serialize(s);
  const std::string text = "000000AB-1111-2222-3333-444455556666-00000007";
  // Little-endian without padding. 45 is the length of the id text, and the 2 before the path
  // counts 'P' with its closing NUL; the data word 12 follows.
  EXPECT_EQ(std::string(*s.GetHandle(), size_t(s.GetPosition())),
            Pack("<hi45sBhhBii2sii", "3,45,b'" + text + "',1,4,52,1,1,2,b'P\\0',12,0"));
  // A workspace reference's data word never goes out.
  XRefPool ws;
  ws.RegisterSelf(Ref(0xCD, kXRefWorkspace, 0x7FFF1234));
  ws.RegisterExternal(Ref(0xAB, kXRefProject, 12, "P"));
  KorlanStream w(64, 64);
  ws.Serialize(w);
  // Reading starts again at offset 0 of the bytes just written.
  KorlanStream in(w.GetHandle(), 0);
  XRefPool back;
  back.Deserialize(in);
  ASSERT_TRUE(back.GetSelf());
  EXPECT_TRUE(back.GetSelf()->GetVuuid() == Id(0xCD));
  EXPECT_EQ(back.GetSelf()->GetVuuid().extra, 7u);
  EXPECT_EQ(back.GetSelf()->GetData(), 0);
  // A reference without a path comes back with an empty one, not a null one, for which PathOf
  // would give "(none)".
  EXPECT_EQ(PathOf(back.GetSelf()), "");
  ASSERT_EQ(back.GetExternalReferenceCount(), 1);
  EXPECT_EQ(back.XRefFromIndex(0)->GetData(), 12);
  EXPECT_EQ(PathOf(back.XRefFromIndex(0)), "P");
  EXPECT_EQ(back.XRefFromIndex(0)->GetValid(), 1);
}

TEST_F(XRefs, OlderPoolBodies) {
  const std::string own = OldRef(1, kXRefProject, 3, "Own"), a = OldRef(2, kXRefWorkspace, 0, "a.xml"),
                    b = OldRef(3, kXRefProject, 9, "b");
  // The count block includes the own reference, so 3 means two externals. Reading stops at the
  // first block that is absent, overruns the body or cannot be parsed, and what came before is
  // kept. In the last row, 30 bytes end 3 bytes into the path record (20 for the id, 1, 2 for the
  // type, 4 for the length), so the intact b after it is not registered either.
  struct Row {
    const char* what;
    std::string body;
    long externals;
  } rows[] = {
      {"version 2", Block(BE32(3)) + Block(own) + Block(a) + Block(b), 2},
      {"count beyond the blocks", Block(BE32(9)) + Block(own) + Block(a), 1},
      {"a block running past the end", Block(BE32(3)) + Block(own) + Block(a) + BE32(500) + "xy", 1},
      {"a damaged reference", Block(BE32(3)) + Block(own) + Block(a.substr(0, 30)) + Block(b), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(r.body.data(), &h, Size(r.body.size())), noErr);
    KorlanStream s(64, 64);
    // The last argument tells whether a four-byte header precedes the blocks; these bodies have
    // none.
    XRefPool::HandleToStream(h, s, false);
    DisposeHandle(h);
    KorlanStream in(s.GetHandle(), 0);
    XRefPool pool;
    pool.Deserialize(in);
    ASSERT_TRUE(pool.GetSelf());
    EXPECT_TRUE(pool.GetSelf()->GetVuuid() == Id(1));
    EXPECT_EQ(PathOf(pool.GetSelf()), "Own");
    // Converted references read as not valid, whereas the version-3 round trip above keeps the 1.
    EXPECT_EQ(pool.GetSelf()->GetValid(), 0);
    EXPECT_EQ(pool.GetSelf()->GetData(), 3);
    ASSERT_EQ(pool.GetExternalReferenceCount(), r.externals);
    if (r.externals) {
      EXPECT_EQ(PathOf(pool.XRefFromIndex(0)), "a.xml");
      EXPECT_EQ(pool.XRefFromIndex(0)->GetType(), kXRefWorkspace);
    }
  }
  // Version 1 (after a header): block 0 skipped, the count in block 1.
  const std::string v1 = std::string("\1\1\0\1", 4) + Block("skip") + Block(BE32(2)) + Block(own) + Block(b);
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand(v1.data(), &h, Size(v1.size())), noErr);
  KorlanStream s(64, 64);
  XRefPool::HandleToStream(h, s, true);
  DisposeHandle(h);
  KorlanStream in(s.GetHandle(), 0);
  XRefPool pool;
  pool.Deserialize(in);
  ASSERT_EQ(pool.GetExternalReferenceCount(), 1);
  EXPECT_EQ(pool.XRefFromIndex(0)->GetData(), 9);

  // A project slug of version 2 reads as a version-3 stream body.
  const int32_t project = vfhost::model().newProject("P").ref;
  (*vfhost::model().slugs(vfhost::model().project(project)->slugs))[MYADID] =
      std::string("\1\1\0\2", 4) + Block(BE32(2)) + Block(own) + Block(b);
  ProjectSlug slug(project, MYADID, kXrefPoolSlugVersCur);
  ASSERT_EQ(slug.Read(), 0);
  // The slug still reports its stored version 2, although it was opened with the current one and
  // its data is already in the newer form.
  EXPECT_EQ(slug.GetVersion(), 2);
  ASSERT_TRUE(slug.GetData());
  // Deserialize takes the slug's data directly, with no HandleToStream call in between.
  KorlanStream body(slug.GetData(), 0);
  XRefPool fromSlug;
  fromSlug.Deserialize(body);
  EXPECT_EQ(PathOf(fromSlug.GetSelf()), "Own");
  EXPECT_EQ(fromSlug.GetExternalReferenceCount(), 1);
}

}  // namespace
