// Builders of the kit's PDF object model for tests.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "pdfbridge/Kit.h"

struct PdfModel {
  PdfDocument* d = nullptr;

  PdfObject* integer(long v) {
    PdfObject* o = d->make(PdfObject::Integer);
    o->integer = v;
    return o;
  }
  PdfObject* real(double v) {
    PdfObject* o = d->make(PdfObject::Real);
    o->real = v;
    return o;
  }
  PdfObject* name(const std::string& n) {
    PdfObject* o = d->make(PdfObject::Name);
    o->text = n;
    return o;
  }
  PdfObject* box(double x0, double y0, double x1, double y1) {
    return array({real(x0), real(y0), real(x1), real(y1)});
  }
  PdfObject* array(std::initializer_list<PdfObject*> items) {
    PdfObject* o = d->make(PdfObject::Array);
    o->array = items;
    return o;
  }
  PdfObject* dict(std::initializer_list<std::pair<const std::string, PdfObject*>> entries) {
    PdfObject* o = d->make(PdfObject::Dictionary);
    o->dict = entries;
    return o;
  }
  // An indirect object: the reference to it.
  PdfObject* indirect(int number, PdfObject* target) {
    d->objects[number] = target;
    PdfObject* r = d->make(PdfObject::Reference);
    r->number = number;
    return r;
  }
  // A Pages node over its kids, with the Parent links the walk climbs.
  PdfObject* pages(std::initializer_list<PdfObject*> kids, long count) {
    PdfObject* node = dict({{"Type", name("Pages")}, {"Count", integer(count)}});
    node->dict["Kids"] = array(kids);
    for (PdfObject* k : kids)
      if (k->type == PdfObject::Dictionary) k->dict["Parent"] = node;
    return node;
  }
  PdfObject* page(std::initializer_list<std::pair<const std::string, PdfObject*>> entries) {
    PdfObject* p = dict(entries);
    p->dict["Type"] = name("Page");
    return p;
  }
  // The file object over a page-tree root.
  PdfObject* file(PdfObject* root) {
    d->pages = root;
    PdfObject* f = d->make(PdfObject::File);
    f->document = d;
    return f;
  }
};
