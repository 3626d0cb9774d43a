(function(){
  // The language: the browser's first, Japanese unless it is not Japanese;
  // the switch changes it for this page.
  var root=document.documentElement;
  function setLang(lang){
    root.setAttribute('data-lang',lang);
    root.setAttribute('lang',lang);
    var t=document.querySelector('title');
    if(t)document.title=t.getAttribute('data-'+lang);
  }
  var first=(navigator.languages&&navigator.languages[0])||navigator.language||'ja';
  setLang(/^ja\b/i.test(first)?'ja':'en');
  document.getElementById('lang-switch').addEventListener('click',function(){
    setLang(root.getAttribute('data-lang')==='ja'?'en':'ja');
  });

  var table=document.getElementById('rows');
  var body=table.tBodies[0];
  var heads=table.tHead.rows[0].cells;
  function key(row,col,type){
    var cell=row.cells[col];
    var v=cell.getAttribute('data-v');
    if(v===null)v=cell.innerText;
    if(type==='num'){var n=parseFloat(v);return isNaN(n)?null:n;}
    return v;
  }
  function sortBy(col){
    var th=heads[col],type=th.getAttribute('data-type');
    var dir=th.getAttribute('aria-sort')==='descending'?'ascending':
            th.getAttribute('aria-sort')==='ascending'?'descending':th.getAttribute('data-first');
    for(var i=0;i<heads.length;i++)heads[i].removeAttribute('aria-sort');
    th.setAttribute('aria-sort',dir);
    var rows=Array.prototype.slice.call(body.rows);
    rows.sort(function(a,b){
      var x=key(a,col,type),y=key(b,col,type);
      if(x===null||y===null){if(x===y)return a.getAttribute('data-order')-b.getAttribute('data-order');return x===null?1:-1;}
      var c=type==='num'?x-y:(x<y?-1:x>y?1:0);
      if(dir==='descending')c=-c;
      return c!==0?c:a.getAttribute('data-order')-b.getAttribute('data-order');
    });
    for(var j=0;j<rows.length;j++)body.appendChild(rows[j]);
  }
  for(var i=0;i<heads.length;i++)(function(c){
    if(heads[c].hasAttribute('data-type'))heads[c].addEventListener('click',function(){sortBy(c);});
  })(i);
  function filterBy(box,name){
    function apply(){table.classList.toggle(name,box.checked);}
    box.addEventListener('change',apply);apply();
  }
  filterBy(document.getElementById('only-doubtful'),'hide-undoubtful');
})();
