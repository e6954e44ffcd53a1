#!/usr/bin/python3
"""The event streams that expat (through xml.sax) reports for XML files, and
a few documents of foreign make written by xml.dom.minidom.

  sax_events.py events FILE   one line per event: S name k=v ..., E name,
                              C text (adjacent characters joined), P target data;
                              every string as the hex of its UTF-16BE units
  sax_events.py write DIR     writes the minidom documents into DIR
"""
import sys
import xml.dom.minidom
import xml.sax
import xml.sax.handler


def hx(s):
    return s.encode('utf-16-be').hex()


class Events(xml.sax.handler.ContentHandler):
    def __init__(self):
        super().__init__()
        self.lines = []
        self.text = ''

    def flush(self):
        if self.text:
            self.lines.append('C ' + hx(self.text))
            self.text = ''

    def startElement(self, name, attrs):
        self.flush()
        self.lines.append(' '.join(['S', hx(name)] + [hx(k) + '=' + hx(v) for k, v in attrs.items()]))

    def endElement(self, name):
        self.flush()
        self.lines.append('E ' + hx(name))

    def characters(self, content):
        self.text += content

    def ignorableWhitespace(self, content):
        self.text += content

    def processingInstruction(self, target, data):
        self.flush()
        self.lines.append('P ' + hx(target) + ' ' + hx(data))


def events(path):
    handler = Events()
    parser = xml.sax.make_parser()
    parser.setContentHandler(handler)
    parser.parse(path)
    print('\n'.join(handler.lines))


def write(folder):
    impl = xml.dom.minidom.getDOMImplementation()
    doc = impl.createDocument(None, 'Größe', None)
    root = doc.documentElement
    root.setAttribute('name', 'Ä & <b> "quoted"')
    root.setAttribute('データ', '値')
    doc.insertBefore(doc.createProcessingInstruction('app', 'mode="x" ü'), root)
    item = doc.createElement('item')
    item.appendChild(doc.createTextNode('Text mit Umlauten: äöü, ß; 日本語; \U0001F600 & < >'))
    root.appendChild(item)
    root.appendChild(doc.createComment(' a comment '))
    root.appendChild(doc.createCDATASection('<raw> & stuff'))
    empty = doc.createElement('leer')
    empty.setAttribute('a', '')
    root.appendChild(empty)
    root.appendChild(doc.createProcessingInstruction('inner', ''))
    for i in range(3):
        row = doc.createElement('row')
        row.setAttribute('n', str(i))
        row.setAttribute('tab', 'x\ty')
        row.appendChild(doc.createTextNode('line %d\r\nnext' % i))
        root.appendChild(row)
    with open(folder + '/minidom-utf8.xml', 'wb') as f:
        f.write(doc.toxml(encoding='utf-8'))
    with open(folder + '/minidom-pretty-utf16.xml', 'wb') as f:
        f.write(doc.toprettyxml(indent='  ', encoding='utf-16'))
    latin = impl.createDocument(None, 'café', None)
    latin.documentElement.setAttribute('prix', '5 francs, déjà')
    latin.documentElement.appendChild(latin.createTextNode('crème brûlée'))
    with open(folder + '/minidom-latin1.xml', 'wb') as f:
        f.write(latin.toxml(encoding='iso-8859-1'))


if __name__ == '__main__':
    if sys.argv[1] == 'events':
        events(sys.argv[2])
    else:
        write(sys.argv[2])
